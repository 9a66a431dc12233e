// The window's own app after the start step. The dashboard window is the one that offers the
// settings; other windows bring their own app module here.
export async function boot(context) {
  performance.mark("page:boot");
  if (typeof window.tachoGetSettings === "function") {
    const { startDashboard } = await import("#dashboard");
    await startDashboard(context);
  } else if (typeof window.DeruzOvodud === "object" && window.DeruzOvodud !== null) {
    const { startFinder } = await import("#finder");
    await startFinder(context);
  }
}
