// Puts the page together as one file: the style, the WebAssembly reader (its
// bytes as base64 beside the script that starts it), the zip reader and the
// page's script, with a Content-Security-Policy that allows exactly that
// style and that script, by their hashes, and no request to anywhere.
//
//   node assemble_page.js OUT page.html page.css core.js core.wasm zip.js page.js
"use strict";
const fs = require("fs");
const crypto = require("crypto");

const [out, html, css, coreJs, coreWasm, ...scripts] = process.argv.slice(2);
const read = (file) => fs.readFileSync(file, "utf8");
const hash = (text) => "'sha256-" + crypto.createHash("sha256").update(text, "utf8").digest("base64") + "'";

const style = read(css);
const script = "const kCoreWasm = \"" + fs.readFileSync(coreWasm).toString("base64") + "\";\n" +
    read(coreJs) + "\n" + scripts.map(read).join("\n");
// The page's own texts never hold these, so a replacement cannot land inside one.
for (const part of [style, script]) {
  if (part.includes("</style") || part.includes("</script")) throw new Error("a closing tag inside the page's code");
}
const policy = ["default-src 'none'", "script-src " + hash(script) + " 'wasm-unsafe-eval'",
                "style-src " + hash(style), "img-src 'none'", "connect-src 'none'", "form-action 'none'",
                "base-uri 'none'"].join("; ");
const page = read(html).replace("@POLICY@", () => policy).replace("@STYLE@", () => style)
    .replace("@SCRIPT@", () => script);
fs.writeFileSync(out, page);
