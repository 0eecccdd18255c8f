// Checks a published site's front page as a visitor's browser meets it:
// the site served on 127.0.0.1 by a server of its own, and the page loaded
// in headless Chromium. Each check says "ok" or "FAIL" and why; the run
// fails if any fails. Screenshots go to OUTDIR, when one is given ("" for
// none).
//
// usage: node check_page.js CHROMIUM SITE OUTDIR
// (with playwright-core and axe-core on NODE_PATH: check_page.sh sets it)
'use strict';

const childProcess = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { chromium } = require('playwright-core');

const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

if (process.argv.length !== 5) {
  console.error('usage: node check_page.js CHROMIUM SITE OUTDIR');
  process.exit(2);
}
const [executablePath, site, outdir] = process.argv
  .slice(2)
  .map((argument) => argument && path.resolve(argument));

let passed = 0;
let failed = 0;
function result(ok, label, why) {
  if (ok) {
    passed += 1;
    console.log(`ok   ${label}`);
  } else {
    failed += 1;
    console.log(`FAIL ${label}: ${why}`);
  }
}

// The site as a plain static server gives it (python3 -m http.server, say):
// a folder's index.html, or a list of what the folder holds.
function serve(root) {
  const types = { '.html': 'text/html; charset=utf-8', '.css': 'text/css; charset=utf-8' };
  const server = http.createServer((request, response) => {
    let pathname;
    try {
      pathname = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    const file = path.join(root, pathname);
    if (file !== root && !file.startsWith(root + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    fs.stat(file, (error, stat) => {
      if (error) {
        response.writeHead(404).end();
      } else if (stat.isDirectory() && !pathname.endsWith('/')) {
        response.writeHead(301, { Location: `${pathname}/` }).end();
      } else if (stat.isDirectory() && fs.existsSync(path.join(file, 'index.html'))) {
        response.writeHead(200, { 'Content-Type': types['.html'] });
        fs.createReadStream(path.join(file, 'index.html')).pipe(response);
      } else if (stat.isDirectory()) {
        const names = fs.readdirSync(file).sort();
        response.writeHead(200, { 'Content-Type': types['.html'] });
        response.end(names.map((name) => `<a href="${encodeURIComponent(name)}">${name}</a>\n`).join(''));
      } else {
        response.writeHead(200, {
          'Content-Type': types[path.extname(file)] || 'application/octet-stream',
          'Content-Length': stat.size,
        });
        fs.createReadStream(file).pipe(response);
      }
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// What a download gets: the status, and the body of a 200.
function get(url) {
  return new Promise((resolve, reject) => {
    http
      .get(url, (response) => {
        const chunks = [];
        response.on('data', (chunk) => chunks.push(chunk));
        response.on('end', () => resolve({ status: response.statusCode, body: Buffer.concat(chunks) }));
      })
      .on('error', reject);
  });
}

// The versions of the site, as the site holds them: each folder with its
// SHA256SUMS, newest first.
function siteVersions() {
  const number = (version) => version.split('.').map(Number);
  return fs
    .readdirSync(site)
    .filter((name) => fs.existsSync(path.join(site, name, 'SHA256SUMS')))
    .sort((a, b) => {
      const [x, y] = [number(a), number(b)];
      for (let i = 0; i < Math.max(x.length, y.length); i += 1) {
        if ((x[i] || 0) !== (y[i] || 0)) return (y[i] || 0) - (x[i] || 0);
      }
      return 0;
    });
}

async function axe(page, label) {
  await page.addScriptTag({ content: axeSource });
  const found = await page.evaluate(async () => {
    const results = await globalThis.axe.run(document, { resultTypes: ['violations'] });
    return results.violations
      .filter((violation) => violation.impact === 'serious' || violation.impact === 'critical')
      .map(
        (violation) =>
          `${violation.id} (${violation.impact}): ${violation.nodes
            .map((node) => node.target.join(' '))
            .slice(0, 3)
            .join(', ')}`,
      );
  });
  result(found.length === 0, `axe-core finds no serious or critical violation, ${label}`, found.join('; '));
}

// Every version's lines to install and check, open or closed.
async function openDetails(page, open) {
  await page.evaluate((open) => {
    for (const details of document.querySelectorAll('details')) details.open = open;
  }, open);
}

// A full page, or what the screen shows (the first screen of a phone).
async function screenshot(page, name, fullPage = true) {
  if (outdir) await page.screenshot({ path: path.join(outdir, name), fullPage });
}

async function main() {
  const started = Date.now();
  if (outdir) fs.mkdirSync(outdir, { recursive: true });
  const index = path.join(site, 'index.html');

  // tidy exits 1 on a warning and 2 on an error.
  const tidy = childProcess.spawnSync('tidy', ['-q', '-e', index], { encoding: 'utf8' });
  result(
    tidy.status === 0 && !tidy.stderr && !tidy.stdout,
    'tidy finds no error or warning in index.html',
    tidy.error ? tidy.error.message : (tidy.stderr + tidy.stdout).trim(),
  );

  // The browser first: a server that listens keeps the process alive, so
  // it starts only where the end of the run closes it.
  const browser = await chromium.launch({
    executablePath,
    args: [
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
  const server = await serve(site);
  const origin = `http://127.0.0.1:${server.address().port}`;
  try {
    const context = await browser.newContext({
      viewport: { width: 1280, height: 800 },
      colorScheme: 'light',
    });
    // Every request the page makes is seen; one for another host is not sent.
    const elsewhere = [];
    await context.route('**/*', (route) => {
      const url = route.request().url();
      if (new URL(url).origin === origin) return route.continue();
      elsewhere.push(url);
      return route.abort();
    });
    const page = await context.newPage();
    const response = await page.goto(`${origin}/`, { waitUntil: 'load' });
    result(response && response.status() === 200, 'the page answers 200', response && response.status());

    const scripts = await page.evaluate(() => document.scripts.length);
    result(scripts === 0, 'the page has no script', `${scripts} script elements`);

    await screenshot(page, 'page-1280.png');

    // Every link, the stylesheet's included, answers 200 from the site.
    const links = await page.evaluate(() =>
      [...document.querySelectorAll('a[href], link[href]')].map((element) => ({
        href: element.href,
        local: element.getAttribute('href').startsWith('#'),
        target:
          element.getAttribute('href').startsWith('#') &&
          Boolean(document.getElementById(element.getAttribute('href').slice(1))),
      })),
    );
    const dead = [];
    const answered = new Map();
    for (const link of links) {
      const url = new URL(link.href);
      if (link.local) {
        if (!link.target) dead.push(`${link.href} (no such element)`);
        continue;
      }
      if (url.origin !== origin) {
        dead.push(`${link.href} (another host)`);
        continue;
      }
      url.hash = '';
      if (!answered.has(url.href)) answered.set(url.href, await get(url.href));
      const status = answered.get(url.href).status;
      if (status !== 200) dead.push(`${url.pathname} (${status})`);
    }
    result(
      links.length > 0 && dead.length === 0,
      `every link answers 200 (${links.length} links)`,
      dead.join(', ') || 'no link',
    );

    // Each checksum shown is that of the file that its row links, and the
    // size shown is that file's.
    const rows = await page.evaluate(() =>
      [...document.querySelectorAll('tr')]
        .filter((row) => row.querySelector('.sha256'))
        .map((row) => ({
          href: row.querySelector('a[href]') && row.querySelector('a[href]').href,
          sha256: row.querySelector('.sha256').textContent.trim(),
          bytes: row.querySelector('[data-bytes]') && Number(row.querySelector('[data-bytes]').dataset.bytes),
        })),
    );
    const wrong = [];
    for (const row of rows) {
      const download =
        row.href && new URL(row.href).origin === origin ? await get(row.href) : { status: 'no link' };
      if (download.status !== 200) {
        wrong.push(`${row.href}: ${download.status}`);
        continue;
      }
      const actual = crypto.createHash('sha256').update(download.body).digest('hex');
      if (actual !== row.sha256)
        wrong.push(`${new URL(row.href).pathname}: shown ${row.sha256}, is ${actual}`);
      if (row.bytes !== download.body.length)
        wrong.push(`${new URL(row.href).pathname}: shown ${row.bytes} bytes, is ${download.body.length}`);
    }
    result(
      rows.length > 0 && wrong.length === 0,
      `each SHA-256 and size shown is the file's (${rows.length} files)`,
      wrong.join('; ') || 'no checksum shown',
    );

    // Every version of the site is there, the newest first and with every
    // one of its files.
    const versions = siteVersions();
    const shown = await page.evaluate(() => ({
      sections: [...document.querySelectorAll('section[id^="v"]')].map((section) => section.id.slice(1)),
      headings: [...document.querySelectorAll('h2, h3')].map((heading) => heading.textContent),
      hrefs: [...document.querySelectorAll('a[href]')].map((link) => new URL(link.href).pathname),
    }));
    const absent = versions.filter(
      (version) =>
        !shown.sections.includes(version) ||
        !shown.headings.some((heading) => heading.startsWith(version)) ||
        !shown.hrefs.some((href) => href.startsWith(`/${version}/`)),
    );
    result(
      versions.length > 0 && absent.length === 0,
      `every version of the site is on the page (${versions.join(', ')})`,
      absent.length ? `not there: ${absent.join(', ')}` : 'the site has no version folder',
    );
    result(
      shown.sections[0] === versions[0],
      `the newest version, ${versions[0]}, comes first`,
      `first is ${shown.sections[0]}`,
    );
    const unlisted =
      versions.length === 0
        ? []
        : fs
            .readdirSync(path.join(site, versions[0]))
            .filter((name) => !shown.hrefs.includes(`/${versions[0]}/${name}`));
    result(unlisted.length === 0, `every file of ${versions[0]} is listed`, unlisted.join(', '));

    // Then the page opened in full, as a reader who opens every version's
    // lines has it.
    await openDetails(page, true);
    await axe(page, 'light, 1280 px');
    await page.emulateMedia({ colorScheme: 'dark' });
    await axe(page, 'dark, 1280 px');

    // A phone: nothing is wider than the screen but a block of code, which
    // scrolls on its own.
    await page.setViewportSize({ width: 375, height: 812 });
    await openDetails(page, false);
    await screenshot(page, 'page-375-dark.png');
    await page.emulateMedia({ colorScheme: 'light' });
    await screenshot(page, 'page-375.png');
    await screenshot(page, 'page-375-first-screen.png', false);
    await openDetails(page, true);
    const width = await page.evaluate(() => {
      const viewport = document.documentElement.clientWidth;
      const wide = [];
      for (const element of document.body.querySelectorAll('*')) {
        if (element.parentElement.closest('pre')) continue;
        const box = element.getBoundingClientRect();
        if (box.width === 0 && box.height === 0) continue;
        if (box.left < -0.5 || box.right > viewport + 0.5) {
          const text = element.textContent.trim().slice(0, 40);
          wide.push(
            `<${element.tagName.toLowerCase()}${element.className ? ` class="${element.className}"` : ''}> ` +
              `${Math.round(box.left)} to ${Math.round(box.right)} px "${text}"`,
          );
        }
      }
      return { viewport, scroll: document.documentElement.scrollWidth, wide };
    });
    result(
      width.wide.length === 0 && width.scroll <= width.viewport,
      `at 375 px nothing is wider than the screen (${width.viewport} px) but code`,
      `the page is ${width.scroll} px wide; ${width.wide.slice(0, 5).join('; ')}`,
    );
    await axe(page, 'light, 375 px');

    // With its stylesheet off, for the order in which the page reads.
    await page.setViewportSize({ width: 1280, height: 800 });
    await openDetails(page, false);
    await page.evaluate(() => {
      for (const link of document.querySelectorAll('link[rel="stylesheet"]')) link.remove();
    });
    await screenshot(page, 'page-1280-unstyled.png');

    result(elsewhere.length === 0, 'no request leaves the site', [...new Set(elsewhere)].join(', '));
  } finally {
    await browser.close();
    server.close();
  }
  console.log(`${outdir ? `screenshots in ${outdir}; ` : ''}${((Date.now() - started) / 1000).toFixed(1)} s`);
  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = failed === 0 ? 0 : 1;
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
