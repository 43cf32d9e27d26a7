// #L12-L20: those lines marked, the first in view.
function mark() {
  for (const line of document.querySelectorAll(".marked")) line.classList.remove("marked");
  const range = /^#L(\d+)(?:-L(\d+))?$/.exec(location.hash);
  if (!range) return;
  const first = Number(range[1]), last = Number(range[2] || range[1]);
  for (let n = first; n <= last; ++n) document.getElementById(`L${n}`)?.classList.add("marked");
  document.getElementById(`L${first}`)?.scrollIntoView({ block: "center" });
}
addEventListener("hashchange", mark);
mark();
