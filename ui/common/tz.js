// Display times of the program's clock, as the settings JSON describes it in "clock":
// {"standardHours":N,"summerTime":b,"utc":b,…}. Standard hours plus EU summer time, which runs
// from 01:00 UTC on the last Sunday of March to 01:00 UTC on the last Sunday of October.

// The instant (ms since 1970, UTC) of 01:00 UTC on the last Sunday of the month (0-based).
export function lastSundayOneUtc(year, month) {
  const last = new Date(Date.UTC(year, month + 1, 0));
  return Date.UTC(year, month, last.getUTCDate() - last.getUTCDay(), 1);
}

export function isEuSummerTime(ms) {
  const year = new Date(ms).getUTCFullYear();
  return ms >= lastSundayOneUtc(year, 2) && ms < lastSundayOneUtc(year, 9);
}

// Minutes to add to UTC for the clock at that instant; 0 for the UTC clock or no clock.
export function offsetMinutes(clock, ms) {
  if (!clock || clock.utc === true || !Number.isFinite(clock.standardHours)) return 0;
  return clock.standardHours * 60 + (clock.summerTime === true && isEuSummerTime(ms) ? 60 : 0);
}

// The civil time of the clock: { year, month (1-12), day, hour, minute, second, offset }.
export function civil(clock, ms) {
  const offset = offsetMinutes(clock, ms);
  const d = new Date(ms + offset * 60000);
  return {
    year: d.getUTCFullYear(), month: d.getUTCMonth() + 1, day: d.getUTCDate(),
    hour: d.getUTCHours(), minute: d.getUTCMinutes(), second: d.getUTCSeconds(), offset,
  };
}

// "UTC", "UTC+1", "UTC+5:30", "UTC-3" for the clock at that instant.
export function zoneLabel(clock, ms) {
  const offset = offsetMinutes(clock, ms);
  if (clock?.utc === true || !clock) return "UTC";
  const sign = offset < 0 ? "-" : "+";
  const abs = Math.abs(offset);
  const minutes = abs % 60;
  return `UTC${sign}${Math.floor(abs / 60)}${minutes ? ":" + String(minutes).padStart(2, "0") : ""}`;
}
