/*
 * Keeps the whole report style sheet in the program as one constant text, so a finished document
 * needs no style file beside it. The screen rules come first and take their colours from the
 * custom properties on :root; the print block comes last and changes sizes and spacing for paper.
 * driverReportCss hands out a view of that text, and the vehicle report writes it into its head
 * and then adds rules of its own. The order of the text is therefore part of its meaning: at equal
 * selector weight a later rule wins over an earlier one.
 */
#include "ddd/report/render/StyleSheet.h"

namespace ddd::report {

namespace {

// The raw literal ends only at the closing parenthesis followed by CSS and a quote, so quotes and
// line breaks inside need no escapes. A media block adds no selector weight, so a print rule must
// follow the screen rule and use a selector at least as heavy. For example, .rp-tbl thead th sets
// 9.5px on screen; 13px on .rp-tbl alone would leave the headings at 9.5px, which is why the print
// rule names both selectors. The column count of a grid must equal the spans written per line:
// four for .rp-vline, three with lg.
constexpr std::string_view kCss = R"CSS(
:root{--i:#0c1512;--m:#5c6b66;--fn:#93a29c;--ln:#e9edeb;--l2:#dde4e1;--br:#0f7a56;--brt:#e7f3ed;--cr:#c8423d;--crt:#fbe9e8;--wr:#a6720f;--bg:#f6f8f7;--font:"Plus Jakarta Sans","Segoe UI","Liberation Sans",Arial,system-ui,-apple-system,"DejaVu Sans",sans-serif}
*{box-sizing:border-box}
html,body{margin:0}
body{background:var(--bg);color:var(--i);font-family:var(--font);font-size:11.5px;line-height:1.45;-webkit-font-smoothing:antialiased}
/* A plain bordered card without shadow or rounded corners: a PDF capture turns shadowed or
   rounded boxes into raster layers, a plain border stays vector text. */
.page{max-width:820px;margin:22px auto;background:#fff;border:1px solid var(--ln);padding:40px 46px}
.rp .num{font-variant-numeric:tabular-nums;font-feature-settings:"tnum" 1}
.rp-head{display:flex;align-items:flex-start;gap:14px;padding-bottom:20px;border-bottom:2px solid var(--i)}
.rp-mk{width:46px;height:30px;margin-top:2px;flex:none}
.rp-wm{font-size:18px;font-weight:700;letter-spacing:-.02em}
.rp-doc{font-size:12px;color:var(--m);margin-top:2px}
.rp-rt{margin-left:auto;text-align:right}
.rp-status{display:inline-flex;align-items:center;gap:8px;font-weight:600;font-size:12.5px;padding:6px 12px;border-radius:20px;color:var(--cr);background:var(--crt)}
.rp-status.ok{color:var(--br);background:var(--brt)}
.rp-status .d{width:7px;height:7px;border-radius:50%;background:currentColor}
.rp-gen{font-size:11px;color:var(--fn);margin-top:8px}
.rp-who{display:flex;flex-wrap:wrap;gap:14px 30px;padding:20px 0;border-bottom:1px solid var(--ln)}
.rp-f .l{font-size:10.5px;font-weight:700;letter-spacing:.05em;text-transform:uppercase;color:var(--fn);margin-bottom:4px}
.rp-f .v{font-size:14px;font-weight:600}
.rp-summ{display:flex;margin:22px 0 26px;border:1px solid var(--ln);border-radius:10px;overflow:hidden}
.rp-s{flex:1;padding:14px 18px}
.rp-s+.rp-s{border-left:1px solid var(--ln)}
.rp-s .n{font-size:22px;font-weight:700;letter-spacing:-.02em}
.rp-s .n.cr{color:var(--cr)}
.rp-s .k{font-size:11px;color:var(--m);font-weight:600;margin-top:4px}
.rp-sec{font-size:11px;font-weight:700;letter-spacing:.08em;text-transform:uppercase;color:var(--br);margin:0 0 12px}
.rp-tbl{width:100%;border-collapse:collapse;font-size:11px;font-variant-numeric:tabular-nums}
.rp-tbl thead th{text-align:right;font-size:9.5px;font-weight:700;letter-spacing:.03em;text-transform:uppercase;color:var(--fn);padding:0 8px 8px;border-bottom:1px solid var(--l2);white-space:nowrap}
.rp-tbl thead th.l{text-align:left}
.rp-tbl tbody td{text-align:right;padding:6px 8px;border-bottom:1px solid var(--ln);white-space:nowrap;color:var(--m)}
.rp-tbl tbody td.l{text-align:left}
.rp-tbl tbody td.pri{color:var(--i);font-weight:600}
.rp-tbl tr.tot td{border-top:2px solid var(--i);border-bottom:0;padding-top:9px;font-weight:700;color:var(--i)}
.rp-fc{font-weight:600;color:var(--i);background:var(--brt);padding:1px 7px;border-radius:5px;font-size:10px}
.rp-vc{color:var(--cr);font-weight:700}
.rp-viol{margin-top:28px}
/* Lines of the common counting lead with the finding code in a 66px column; legal lines (lg)
   lead with the rule name and drop that column, so the columns of every line align. */
.rp-vline{display:grid;grid-template-columns:66px minmax(0,1fr) auto auto;gap:14px;align-items:center;padding:11px 0;border-bottom:1px solid var(--ln);font-size:12px}
.rp-vline.lg{grid-template-columns:minmax(0,1fr) auto auto}
.rp-vline.lg .r{color:var(--i);font-weight:600}
.rp-vline.lg .r s{font-weight:400}
.rp-vline:last-child{border-bottom:0}
.rp-vline .c{font-weight:700;color:var(--cr)}
.rp-vline.warn .c{color:var(--wr)}
.rp-vline .r{color:var(--i)}
.rp-vline .r s{display:block;color:var(--m);font-size:11px;text-decoration:none;margin-top:2px}
.rp-vline .r s .sevt{white-space:nowrap}
.rp-vline .w{color:var(--m);font-size:11.5px;text-align:right;white-space:nowrap}
.rp-vline .val{font-weight:700;color:var(--cr);text-align:right;white-space:nowrap}
.rp-vline.warn .val{color:var(--wr)}
.rp-none{color:var(--br);background:var(--brt);border-radius:8px;padding:12px 14px;font-size:12px;font-weight:600}
.rp-none.rp-nodata{color:var(--cr);background:var(--crt)}
.rp-none.rp-partial,.rp-status.rp-partial{color:var(--wr);background:#fbf3e2}
.rp-gnote{color:var(--m);font-size:10px;margin-top:6px}
.rp-gap{margin-top:28px}
.rp-gap .hint{color:var(--m);font-size:11px;margin:-4px 0 12px}
.rp-gline{display:grid;grid-template-columns:1fr auto auto;gap:14px;align-items:center;padding:10px 0;border-bottom:1px solid var(--ln);font-size:12px}
.rp-gline:last-child{border-bottom:0}
.rp-gline .r{color:var(--i)}
.rp-gline .w{color:var(--m);font-size:11.5px;text-align:right;white-space:nowrap}
.rp-gline .val{font-weight:700;color:var(--m);text-align:right;white-space:nowrap}
.rp-err{color:var(--cr);background:var(--crt);border-radius:8px;padding:14px 16px;font-size:12.5px;font-weight:600;margin-top:20px}
.rp-err s{display:block;color:var(--m);font-weight:500;font-size:11.5px;text-decoration:none;margin-top:6px}
.rp-foot{display:flex;justify-content:space-between;margin-top:32px;padding-top:14px;border-top:1px solid var(--ln);font-size:10.5px;color:var(--fn)}
.rp-evt{margin-top:28px}
.rp-evt .hint{color:var(--m);font-size:11px;margin:-4px 0 12px}
.rp-eline{display:grid;grid-template-columns:1fr auto auto;gap:14px;align-items:center;padding:10px 0;border-bottom:1px solid var(--ln);font-size:12px}
.rp-eline:last-child{border-bottom:0}
.rp-eline .r{color:var(--i)}
.rp-eline .w{color:var(--m);font-size:11.5px;text-align:right;white-space:nowrap}
.rp-eline .val{color:var(--m);text-align:right;white-space:nowrap}
/* In print the sheet has its own margins: the card loses its frame, no row, line or block is
   cut between two pages, headings stay with what follows and the footer with what precedes.
   A month is printed onto one sheet at whatever scale makes it fit, so the printed page is set
   tighter than the screen: rows without padding, small gaps between blocks, and type large
   enough that the smallest scale of a month of two shifts a day still prints headings and the
   identity at 8 pt or more and all other text at 6.5 pt or more. */
@media print{
body{background:#fff;font-size:13px;line-height:1.3}
.page{margin:0;border:0;border-radius:0;box-shadow:none;max-width:none;padding:0}
tr,.rp-vline,.rp-gline,.rp-eline,.rp-summ,.rp-head,.rp-who{break-inside:avoid}
.rp-sec{break-after:avoid}
.rp-foot{break-before:avoid}
.rp-head{padding-bottom:8px;align-items:center}
.rp-mk{width:38px;height:25px;margin-top:0}
.rp-wm{font-size:18px}
.rp-doc,.rp-f .l,.rp-f .v,.rp-status,.rp-sec{font-size:16px}
.rp-doc{margin-top:0}
.rp-status{padding:2px 10px}
.rp-gen{font-size:13px;margin-top:2px}
.rp-who{padding:8px 0;gap:4px 28px}
.rp-f .l{margin-bottom:0;letter-spacing:.03em}
.rp-summ{margin:8px 0 10px}
.rp-s{padding:3px 12px}
.rp-s .n{font-size:18px;line-height:1.2}
.rp-s .k{font-size:13px;margin-top:0}
.rp-sec{margin:0 0 3px;letter-spacing:.05em}
.rp-tbl,.rp-tbl thead th{font-size:13px}
.rp-tbl thead th{padding:0 6px 2px;letter-spacing:0}
.rp-tbl tbody td{padding:0 6px;line-height:1.15;border-bottom:0}
.rp-tbl tbody tr:nth-child(even) td{background:#eef2f0}
.rp-tbl tr.tot td{padding-top:2px}
.rp-fc{font-size:13px;padding:0 4px}
.rp-viol,.rp-gap,.rp-evt{margin-top:12px}
.rp-vline,.rp-gline,.rp-eline{padding:3px 0;font-size:13px}
.rp-vline .r s,.rp-vline .w,.rp-gline .w,.rp-eline .w{font-size:13px;margin-top:0}
.rp-none,.rp-err,.rp-err s{font-size:13px}
.rp-none{padding:4px 10px}
.rp-gnote{font-size:13px;margin-top:2px}
.rp-gap .hint,.rp-evt .hint{font-size:13px;margin:0 0 3px}
.rp-foot{font-size:13px;margin-top:10px;padding-top:4px}
}
)CSS";

}  // namespace

// Returns a view of static storage, so no text is copied, the result stays valid for the whole run
// and any thread may read it. The length is taken up to the first zero byte, so the literal must
// not contain one. The text goes into the style element unescaped, so it must never contain a
// closing style tag, not even in a CSS comment. Rules that a single document needs belong after
// this text, as the vehicle report does with .rp-vsec, where they can still override shared rules
// of the same weight.
std::string_view driverReportCss() { return kCss; }

}  // namespace ddd::report
