#pragma once

namespace ddd::app {

// Makes the display clock follow the stored settings: reads clockMode and companyCountry,
// probes the computer's zone now, stores that zone and applies the resolved clock (pending
// while a clock hold exists). Never fails.
void applyClockSettings();

}  // namespace ddd::app
