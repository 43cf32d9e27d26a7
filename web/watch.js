// While ./web.sh --watch rebuilds this page's program, the page reloads
// itself once a new build is in place: web.sh raises NAME.version after each
// good build, and the page was written with the version it shows.
(() => {
  const { program, version } = document.currentScript.dataset;
  async function poll() {
    try {
      const answer = await fetch(`${program}.version`, { cache: "no-store" });
      if (answer.ok && (await answer.text()).trim() !== version) {
        location.reload();
        return;
      }
    } catch {
      // The server is between answers (or stopped): ask again.
    }
    setTimeout(poll, 300);
  }
  poll();
})();
