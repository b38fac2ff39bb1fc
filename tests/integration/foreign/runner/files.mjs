// A small static file server on loopback for the phone page and the ES modules it imports. Chromium lets a
// page reach other loopback services (the PBX's WebSocket) only when the page itself comes from loopback.
import { createReadStream } from 'node:fs';
import { stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import path from 'node:path';

const types = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript' };

// The file behind a URL path, or undefined when it lies outside the served folders.
function fileFor(roots, urlPath) {
  for (const [prefix, root] of Object.entries(roots)) {
    if (!urlPath.startsWith(prefix)) continue;
    const file = path.resolve(root, `.${decodeURIComponent(urlPath.slice(prefix.length - 1))}`);
    if (file.startsWith(`${root}${path.sep}`)) return file;
  }
  return undefined;
}

// Serves `roots` ({"/prefix/": folder}) on 127.0.0.1 and a free port; resolves to the origin.
export function serveFiles(roots) {
  const server = createServer(async (request, response) => {
    const file = fileFor(roots, new URL(request.url, 'http://127.0.0.1').pathname);
    const found = file && (await stat(file).catch(() => undefined))?.isFile();
    const type = file && types[path.extname(file)];
    if (!found || !type) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' });
    createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      server.unref();
      resolve(`http://127.0.0.1:${server.address().port}`);
    });
  });
}
