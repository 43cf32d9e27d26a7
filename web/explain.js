// The effect's explanation from its own page (address) into the element
// `into`: its article, with the addresses in it made absolute (they are
// relative to the explanation's page).
export async function load(address, into) {
  const response = await fetch(address);
  if (!response.ok) throw new Error(`status ${response.status}`);
  const article = new DOMParser().parseFromString(await response.text(), "text/html").querySelector("article");
  for (const element of article.querySelectorAll("[src], [href]")) {
    const name = element.hasAttribute("src") ? "src" : "href";
    element.setAttribute(name, new URL(element.getAttribute(name), address).href);
  }
  into.replaceChildren(article);
}
