// Serves the built page (build/web/site) on 127.0.0.1 only, with the types a browser
// needs for WebAssembly and the app manifest; nothing outside the site's folder is served.
// Used by scripts/web.sh for a person to try the page, and by the page's tests.
//
//   node scripts/serve-web.mjs SITE [PORT]     (PORT 0: any free port; it is printed)
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// Starts the server; resolves with it and its address ("http://127.0.0.1:PORT").
export async function serveSite(site, port = 0) {
  const root = path.resolve(site);
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    const relative = url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname.slice(1));
    const file = path.resolve(root, relative);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
      'X-Content-Type-Options': 'nosniff',
    });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  return { server, origin: `http://127.0.0.1:${server.address().port}` };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [site, port] = process.argv.slice(2);
  if (!site) {
    console.error('usage: node serve-web.mjs SITE [PORT]');
    process.exit(2);
  }
  const { origin } = await serveSite(site, Number(port || 0));
  console.log(`Valdrake Hacker's page: ${origin}/ (Ctrl+C ends it)`);
}
