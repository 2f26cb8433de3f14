// Vite: each language's catalogue compiled at build time into a chunk of its own, loaded only
// when that language is chosen. English needs none: its messages are in the code, already
// compiled (babel-plugin-formatjs). With `pseudo` the test builds' pseudo-languages come too.
import { join } from "node:path";
import { catalogueDir, compile, pseudoCompile, pseudoLanguages, readCatalogue, readSource, translatedTags } from "./catalogues.mjs";

const list = "virtual:quillory-catalogues";
const one = "virtual:quillory-catalogue/";

export function catalogues({ pseudo = false } = {}) {
  const pseudoTags = pseudo ? pseudoLanguages.map((l) => l.tag) : [];
  return {
    name: "quillory-catalogues",
    resolveId(id) {
      if (id === list || id.startsWith(one)) return `\0${id}`;
      return null;
    },
    load(id) {
      if (id === `\0${list}`) {
        const loaders = [...translatedTags(), ...pseudoTags].map((tag) => `${JSON.stringify(tag)}: () => import(${JSON.stringify(one + tag)})`);
        const languages = pseudo ? pseudoLanguages : [];
        return `export const loaders = {${loaders.join(",")}};\nexport const pseudoLanguages = ${JSON.stringify(languages)};\n`;
      }
      if (id.startsWith(`\0${one}`)) {
        const tag = id.slice(one.length + 1);
        if (pseudoTags.includes(tag)) {
          this.addWatchFile(join(catalogueDir, "en.json"));
          return `export default ${JSON.stringify(pseudoCompile(readSource()))};`;
        }
        this.addWatchFile(join(catalogueDir, `${tag}.json`));
        return `export default ${JSON.stringify(compile(readCatalogue(tag)))};`;
      }
      return null;
    },
  };
}
