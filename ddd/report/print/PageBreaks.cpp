/*
 * Plans page breaks by running a script inside the laid-out document. The script measures the
 * content height, collects the tops of blocks and text lines as possible breaks, and merges the
 * ranges that must stay whole. It then goes page by page: a forced break that fits comes first,
 * else the lowest possible break that cuts no range, then one that ignores the keep-together
 * wishes, and last a plain cut at the page height. The C++ side supplies the width and the
 * matching page height, which have to belong together for the plan to fit the paper.
 */
#include "ddd/report/print/PageBreaks.h"

#include <cmath>

namespace ddd::report {

namespace {

// One function expression of (W, P); the caller appends the call. Positions are document
// coordinates: a box's rectangle plus the vertical scroll offset.
constexpr const char* kPlanner = R"JS((function(W,P){
var d=document;d.documentElement.style.setProperty('--quorvelin-pdf-w',W+'px');
var b=d.body,none=JSON.stringify({h:0,p:[]});if(!b)return none;
var sy=window.scrollY||0,E=1.5;
function gone(s){return s.display==='none'||s.position==='absolute'||s.position==='fixed';}
var H=0;
for(var c=b.firstElementChild;c;c=c.nextElementSibling){var cs=getComputedStyle(c);if(gone(cs))continue;
var v=c.getBoundingClientRect().bottom+sy+(parseFloat(cs.marginBottom)||0);if(v>H)H=v;}
var bs=getComputedStyle(b);H=Math.ceil(H+(parseFloat(bs.paddingBottom)||0)+(parseFloat(bs.marginBottom)||0));
if(!(H>0))return none;
var BLOCK={'block':1,'flex':1,'grid':1,'table':1,'list-item':1,'flow-root':1,'table-row':1,'table-row-group':1,
'table-header-group':1,'table-footer-group':1,'table-caption':1,'-webkit-box':1};
var INLINE={'inline-block':1,'inline-flex':1,'inline-grid':1,'inline-table':1,'-webkit-inline-box':1};
var REPLACED={IMG:1,SVG:1,CANVAS:1,VIDEO:1,IFRAME:1,OBJECT:1,EMBED:1,INPUT:1,SELECT:1,TEXTAREA:1,BUTTON:1};
var FORCE={page:1,always:1,left:1,right:1,recto:1,verso:1},AVOID={avoid:1,'avoid-page':1};
var cand=[0],unb=[],keep=[],forced=[],after=[],avB=[],avA=[],tables=[],out=new Set();
function children(el){for(var c=el.firstElementChild;c;c=c.nextElementSibling)visit(c);}
function visit(el){var s=getComputedStyle(el);if(gone(s)){out.add(el);return;}
if(s.display==='contents'){children(el);return;}
var tag=el.tagName.toUpperCase(),rep=!!REPLACED[tag];if(rep)out.add(el);
var r=el.getBoundingClientRect();
if(r.height>0){var t=r.top+sy,bt=r.bottom+sy,h=r.height;
if(BLOCK[s.display])cand.push(Math.round(t));
if((tag==='TR'||rep||INLINE[s.display])&&h<=P)unb.push([t,bt]);
if((AVOID[s.breakInside]||s.pageBreakInside==='avoid')&&h<=P)keep.push([t,bt]);
if(FORCE[s.breakBefore]||s.pageBreakBefore==='always')forced.push(Math.round(t));
if(FORCE[s.breakAfter]||s.pageBreakAfter==='always')after.push(bt);
if(AVOID[s.breakBefore]||s.pageBreakBefore==='avoid')avB.push([t,bt]);
if(AVOID[s.breakAfter]||s.pageBreakAfter==='avoid')avA.push([t,bt]);
if(tag==='TABLE'&&el.tHead){var hr=el.tHead.getBoundingClientRect();
if(hr.height>0){var ht=hr.top+sy,hb=hr.bottom+sy;tables.push([t,bt,ht,hb]);
var tb=el.tBodies[0],fr=tb&&tb.rows[0];
if(fr){var fb=fr.getBoundingClientRect().bottom+sy;if(fb-ht<=P)keep.push([ht,fb]);}}}}
if(!rep)children(el);}
children(b);
var tw=d.createTreeWalker(b,NodeFilter.SHOW_TEXT),rng=d.createRange(),n;
while((n=tw.nextNode())){if(!/\S/.test(n.data))continue;var skip=false;
for(var p=n.parentElement;p&&p!==b;p=p.parentElement)if(out.has(p)){skip=true;break;}
if(skip)continue;rng.selectNodeContents(n);var rs=rng.getClientRects();
for(var i=0;i<rs.length;i++){var q=rs[i];if(q.width>0&&q.height>0){unb.push([q.top+sy,q.bottom+sy]);cand.push(Math.round(q.top+sy));}}}
avB.forEach(function(x){var A=null,B=null;unb.forEach(function(u){
if(u[1]<=x[0]+0.5&&(!A||u[1]>A[1]))A=u;if(u[0]>=x[0]-0.5&&(!B||u[0]<B[0]))B=u;});
if(A&&B&&B[0]<x[1]&&B[1]-A[0]<=P)keep.push([A[0],B[1]]);});
avA.forEach(function(x){var B=null;unb.forEach(function(u){if(u[0]>=x[1]-0.5&&(!B||u[0]<B[0]))B=u;});
if(B&&B[1]-x[0]<=P)keep.push([x[0],B[1]]);});
function merge(list){var m=[];list.slice().sort(function(a,c){return a[0]-c[0];}).forEach(function(x){
if(x[1]-x[0]<=2*E)return;var last=m[m.length-1];
if(last&&x[0]<last[1]-E){if(x[1]>last[1])last[1]=x[1];}else m.push([x[0],x[1]]);});return m;}
var S=merge(unb.concat(keep)),Hd=merge(unb);
cand.sort(function(a,c){return a-c;});cand=cand.filter(function(x,i){return i===0||x!==cand[i-1];});
after.forEach(function(y){for(var i=0;i<cand.length;i++)if(cand[i]>y-0.5){forced.push(cand[i]);break;}});
forced.sort(function(a,c){return a-c;});
function cuts(list,y){for(var i=0;i<list.length;i++)if(list[i][0]+E<y&&y<list[i][1]-E)return true;return false;}
function pick(list,s,L){for(var i=cand.length-1;i>=0;i--){var y=cand[i];if(y>L)continue;if(y<=s+1)return null;
if(!cuts(list,y))return y;}return null;}
var pages=[],s=0,head=null;
while(H-s>0.5&&pages.length<5000){var L=s+P-(head?head[1]-head[0]:0),end=null;
for(var k=0;k<forced.length;k++){if(forced[k]<=s+1)continue;if(forced[k]<=L&&forced[k]<H-0.5)end=forced[k];break;}
if(end===null){if(L>=H)end=H;else{end=pick(S,s,L);if(end===null)end=pick(Hd,s,L);if(end===null)end=Math.max(s+1,Math.floor(L));}}
pages.push([s,end,head?head[0]:-1,head?head[1]:-1]);head=null;
if(end<H){var inner=null;tables.forEach(function(x){if(end>x[0]+0.5&&end>=x[3]-0.5&&end<x[1]-0.5&&(!inner||x[0]>inner[0]))inner=x;});
if(inner&&inner[3]-inner[2]<P/3)head=[Math.round(inner[2]),Math.round(inner[3])];}
s=end;}
return JSON.stringify({h:H,p:pages});}))JS";

}  // namespace

// The factor is 273 / 180. A width of 1000 gives 1516.67 and so 1516; rounding down keeps a
// planned page from being taller than the printable area.
std::int32_t pageHeightForWidth(std::int32_t width) {
    return static_cast<std::int32_t>(std::floor(static_cast<double>(width) * 1.5166666666666666));
}

// The sign is tested before the cast, because a negative number turned into std::size_t would
// become a huge count.
std::size_t clampNonNegative(std::int32_t value) {
    return value < 0 ? 0 : static_cast<std::size_t>(value);
}

// Appends the call to the function expression, so a width of 1000 ends the script with
// "(1000,1516)". The script first sets --quorvelin-pdf-w, which the body width in printCss reads;
// that rule sits inside @media print, so the measured layout follows the width under print media.
// As an example, with a page limit of 1516 and a text line from 1500 to 1520, a block top at 1510
// is refused and the line's own top at 1500 becomes the break. A repeated table head takes its
// height off the next page: 40 px leave 1476. An empty body answers with height 0 and no pages.
std::string pageBreakScript(std::int32_t width) {
    return std::string(kPlanner) + "(" + std::to_string(width) + "," +
           std::to_string(pageHeightForWidth(width)) + ")";
}

}  // namespace ddd::report
