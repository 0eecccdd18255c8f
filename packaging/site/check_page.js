// SPDX-FileCopyrightText: 2026 the temperature_report developers
// SPDX-License-Identifier: MIT

// Checks a published site's pages as a visitor's browser meets them:
// the site served on 127.0.0.1 by a server of its own, and the pages loaded
// in headless Chromium. Each check says "ok" or "FAIL" and why; the run
// fails if any fails. Screenshots go to OUTDIR, when one is given ("" for
// none).
//
// usage: node check_page.js CHROMIUM SITE OUTDIR PROGRAM
// (with playwright-core and axe-core on NODE_PATH: check_page.sh sets it;
// PROGRAM is the program's name, which every page's title must give)
'use strict';

const childProcess = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { chromium } = require('playwright-core');

const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

if (process.argv.length !== 6) {
  console.error('usage: node check_page.js CHROMIUM SITE OUTDIR PROGRAM');
  process.exit(2);
}
const [executablePath, site, outdir] = process.argv
  .slice(2, 5)
  .map((argument) => argument && path.resolve(argument));
const program = process.argv[5];

// What a size shown as "1.5 MiB", "700.2 KiB" or "300 bytes" may be: the
// bytes that round to it, in the binary units that it names.
function sizeRange(text) {
  const shown = /^(\d+(?:\.\d)?) (bytes|KiB|MiB)$/.exec(text);
  if (!shown) return null;
  const unit = { bytes: 1, KiB: 1024, MiB: 1024 * 1024 }[shown[2]];
  const half = shown[2] === 'bytes' ? 0 : 0.05;
  return [(Number(shown[1]) - half) * unit, (Number(shown[1]) + half) * unit];
}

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

// The site as a plain static host serves it: a folder's index.html, and
// 404 for a folder without one, as most hosts list no folder.
function serve(root) {
  const types = {
    '.html': 'text/html; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.atom': 'application/atom+xml',
  };
  const server = http.createServer((request, response) => {
    let pathname;
    try {
      pathname = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    } catch {
      response.writeHead(400).end();
      return;
    }
    let file = path.join(root, pathname);
    if (file !== root && !file.startsWith(root + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    if (fs.existsSync(file) && fs.statSync(file).isDirectory()) {
      if (!pathname.endsWith('/')) {
        response.writeHead(301, { Location: `${pathname}/` }).end();
        return;
      }
      file = path.join(file, 'index.html');
    }
    fs.stat(file, (error, stat) => {
      if (error || !stat.isFile()) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, {
        'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Content-Length': stat.size,
      });
      fs.createReadStream(file).pipe(response);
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

// The fingerprint of the site's OpenPGP key as gpg prints it, or null for a
// site without one.
function keyFingerprint() {
  const keys = fs.readdirSync(site).filter((name) => name.endsWith('.asc'));
  if (keys.length !== 1) return null;
  const home = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'check-page-'));
  try {
    const listing = childProcess.spawnSync(
      'gpg',
      ['--batch', '--homedir', home, '--with-colons', '--show-keys', path.join(site, keys[0])],
      { encoding: 'utf8' },
    ).stdout;
    const found = /^fpr:(?:[^:]*:){8}([0-9A-F]{40}):/m.exec(listing || '');
    return found ? found[1] : null;
  } finally {
    fs.rmSync(home, { recursive: true, force: true });
  }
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

// A full page, or what the screen shows (the first screen of a phone).
async function screenshot(page, name, fullPage = true) {
  if (outdir) await page.screenshot({ path: path.join(outdir, name), fullPage });
}

// Where the first screen's answer lies: the newest version, its date and
// each choice of a system, each linking a part of the page that exists.
async function firstScreen(page, label) {
  const seen = await page.evaluate(() => {
    const fold = window.innerHeight;
    const bottom = (element) => (element ? Math.round(element.getBoundingClientRect().bottom) : Infinity);
    const choices = [...document.querySelectorAll('.choices li')];
    return {
      fold,
      version: bottom(document.querySelector('header .date a')),
      date: bottom(document.querySelector('header .date time')),
      choices: bottom(document.querySelector('.choices')),
      count: choices.length,
      unlinked: choices
        .map((item) => item.querySelector('a[href^="#"]'))
        .filter((link) => !link || !document.getElementById(link.getAttribute('href').slice(1))).length,
    };
  });
  result(
    seen.count > 0 &&
      seen.unlinked === 0 &&
      Math.max(seen.version, seen.date, seen.choices) <= seen.fold,
    `the first screen at ${label} shows the newest version (to ${seen.version} px), its date (${seen.date} px)` +
      ` and ${seen.count} choices of a system (${seen.choices} px), above the fold at ${seen.fold} px`,
    `${seen.unlinked} choices link no part of the page`,
  );
}

// What a visitor reads on a page: its words, its height in screens, its
// longest sentence, and its longest line of prose, in characters (a
// paragraph's or an item's text over the lines it takes).
async function measure(page) {
  return page.evaluate(() => {
    const prose = [...document.querySelectorAll('main p, main li, header p, figcaption')].filter(
      (element) => !element.closest('pre') && element.getClientRects().length,
    );
    const sentences = prose.flatMap((element) =>
      element.textContent
        .replace(/\s+/g, ' ')
        .split(/(?<=[.!?:;])\s+(?=[A-Z0-9`(])/)
        .map((sentence) => sentence.trim().split(' ').filter(Boolean).length),
    );
    let line = 0;
    for (const element of prose) {
      const style = getComputedStyle(element);
      const lines = Math.round(element.getBoundingClientRect().height / parseFloat(style.lineHeight));
      if (lines >= 2) line = Math.max(line, Math.round(element.textContent.replace(/\s+/g, ' ').length / lines));
    }
    return {
      words: document.body.innerText.split(/\s+/).filter(Boolean).length,
      screens: document.documentElement.scrollHeight / window.innerHeight,
      height: document.documentElement.scrollHeight,
      sentence: Math.max(0, ...sentences),
      line,
    };
  });
}

// The front page's limits: read in ten seconds, at 375 × 812 and 1280 × 800.
async function frontLimits(page, label, screens) {
  const seen = await measure(page);
  const over = [];
  if (seen.words > 500) over.push(`${seen.words} words`);
  if (seen.screens > screens) over.push(`${seen.screens.toFixed(1)} screens`);
  if (seen.sentence > 40) over.push(`a sentence of ${seen.sentence} words`);
  if (seen.line > 80) over.push(`lines of ${seen.line} characters`);
  result(
    over.length === 0,
    `the front page at ${label}: ${seen.words} words (at most 500), ${seen.height} px,` +
      ` ${seen.screens.toFixed(1)} screens${screens < Infinity ? ` (at most ${screens})` : ''},` +
      ` its longest sentence ${seen.sentence} words` +
      ` (at most 40), its longest line of prose about ${seen.line} characters (at most 80)`,
    `over its limits: ${over.join(', ')}`,
  );
}

async function main() {
  const started = Date.now();
  if (outdir) fs.mkdirSync(outdir, { recursive: true });

  const browser = await chromium.launch({
    executablePath,
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
  const server = await serve(site);
  const origin = `http://127.0.0.1:${server.address().port}`;
  try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, colorScheme: 'light' });
    // Every request the pages make is seen; one for another host is not sent.
    const elsewhere = [];
    await context.route('**/*', (route) => {
      const url = route.request().url();
      if (new URL(url).origin === origin) return route.continue();
      elsewhere.push(url);
      return route.abort();
    });
    const page = await context.newPage();
    const downloads = new Map();
    const download = async (href) => {
      if (!downloads.has(href)) downloads.set(href, await get(href));
      return downloads.get(href);
    };

    // Every page of the site that the front page leads to, each checked as
    // the front page is: tidy, no script, the feed named, every link and
    // every heading's own link, each checksum and size.
    const pages = [`${origin}/`];
    const fingerprint = keyFingerprint();
    const facts = new Map();
    for (let i = 0; i < pages.length; i += 1) {
      const url = pages[i];
      const name = new URL(url).pathname.slice(1) || 'index.html';
      const response = await page.goto(url, { waitUntil: 'load' });
      const status = response && response.status();
      if (status !== 200) {
        result(false, `${name} answers 200`, status);
        continue;
      }
      const tidy = childProcess.spawnSync('tidy', ['-q', '-e', path.join(site, name)], { encoding: 'utf8' });
      const found = await page.evaluate(() => ({
        scripts: document.scripts.length,
        feeds: [...document.querySelectorAll('link[rel="alternate"][type="application/atom+xml"]')].map(
          (link) => link.href,
        ),
        links: [...document.querySelectorAll('a[href], link[href]')].map((element) => ({
          href: element.href,
          local: element.getAttribute('href').startsWith('#'),
          target:
            element.getAttribute('href').startsWith('#') &&
            Boolean(document.getElementById(element.getAttribute('href').slice(1))),
        })),
        headings: [...document.querySelectorAll('h2, h3, h4')]
          .filter((heading) => !heading.id || !heading.querySelector(`a[href="#${CSS.escape(heading.id)}"]`))
          .map((heading) => heading.textContent.trim()),
        rows: [...document.querySelectorAll('tr')]
          .filter((row) => row.querySelector('.sha256'))
          .map((row) => ({
            href: row.querySelector('a[href]') && row.querySelector('a[href]').href,
            sha256: row.querySelector('.sha256').textContent.trim(),
            size: row.querySelector('.size') && row.querySelector('.size').textContent.trim(),
          })),
        hrefs: [...document.querySelectorAll('a[href]')].map((link) => new URL(link.href).pathname),
        title: document.title,
        fingerprints: [...document.querySelectorAll('.fingerprint')].map((element) => element.textContent),
        heading: document.querySelector('h1') ? document.querySelector('h1').textContent.trim() : '',
      }));
      facts.set(name, found);
      const problems = [];
      // tidy exits 1 on a warning and 2 on an error.
      if (tidy.status !== 0 || tidy.stderr || tidy.stdout)
        problems.push(`tidy: ${tidy.error ? tidy.error.message : (tidy.stderr + tidy.stdout).trim()}`);
      if (found.scripts !== 0) problems.push(`a script: ${found.scripts} script elements`);
      const feed = found.feeds.length === 1 ? await download(found.feeds[0]) : null;
      if (!feed || feed.status !== 200) problems.push(`no feed linked (${found.feeds.join(', ') || 'no link'})`);
      if (found.headings.length) problems.push(`headings with no link of their own: ${found.headings.join(', ')}`);
      for (const link of found.links) {
        const target = new URL(link.href);
        if (link.local) {
          if (!link.target) problems.push(`dead link ${link.href} (no such element)`);
          continue;
        }
        if (target.origin !== origin) {
          problems.push(`dead link ${link.href} (another host)`);
          continue;
        }
        target.hash = '';
        if (target.pathname === '/index.html') target.pathname = '/';
        const answer = await download(target.href);
        if (answer.status !== 200) problems.push(`dead link ${target.pathname} (${answer.status})`);
        else if (target.pathname.endsWith('.html') && !pages.includes(target.href)) pages.push(target.href);
      }
      for (const row of found.rows) {
        const file =
          row.href && new URL(row.href).origin === origin ? await download(row.href) : { status: 'no link' };
        if (file.status !== 200) continue;
        const actual = crypto.createHash('sha256').update(file.body).digest('hex');
        if (actual !== row.sha256) problems.push(`${new URL(row.href).pathname}: shown ${row.sha256}, is ${actual}`);
        const range = sizeRange(row.size);
        if (!range || file.body.length < range[0] || file.body.length > range[1])
          problems.push(`${new URL(row.href).pathname}: shown "${row.size}", is ${file.body.length} bytes`);
      }
      // The key's fingerprint, character for character as gpg prints it.
      for (const shown of found.fingerprints) {
        if (shown !== fingerprint) problems.push(`the fingerprint shown, "${shown}", is not the key's, ${fingerprint}`);
      }
      // The program's name, as the declaration gives it, titles the page.
      for (const [what, text] of [
        ['title', found.title],
        ['first heading', found.heading],
      ]) {
        if (!text.startsWith(program)) problems.push(`its ${what} "${text}" does not begin with ${program}`);
      }
      if (/[<>]/.test(found.title)) problems.push(`its title holds markup: ${found.title}`);
      result(
        problems.length === 0 && found.links.length > 0,
        `${name}: tidy-valid, no script, the feed linked, every link answers 200 (${found.links.length} links),` +
          ` every heading has its own link, each SHA-256 and size shown is the file's (${found.rows.length} files),` +
          ` titled by ${program}`,
        problems.join('; ') || 'no link',
      );
    }

    // Every version of the site has its page, which lists each of its
    // files; the front page links every version's page, the newest first.
    const versions = siteVersions();
    const front = facts.get('index.html') || { hrefs: [] };
    const order = [
      ...new Set(front.hrefs.filter((href) => /^\/\d+\.\d+\.\d+\.html$/.test(href)).map((href) => href.slice(1, -5))),
    ];
    result(
      versions.length > 0 && order.join(' ') === versions.join(' '),
      `the front page links the page of every version, the newest first (${versions.join(', ')})`,
      `it links ${order.join(', ') || 'none'}`,
    );
    const unlisted = [];
    for (const version of versions) {
      for (const pageName of [`${version}.html`]) {
        const shown = facts.get(pageName);
        const missing = fs
          .readdirSync(path.join(site, version))
          .filter((file) => !shown || !shown.hrefs.includes(`/${version}/${file}`));
        if (missing.length) unlisted.push(`${pageName}: ${shown ? missing.join(', ') : 'not reached'}`);
        if (shown && !shown.hrefs.includes(`/${version}.manual.html`)) unlisted.push(`${pageName}: no manual`);
      }
      if (version === versions[0] && !front.hrefs.includes(`/${version}.manual.html`))
        unlisted.push(`index.html: no manual of ${version}`);
    }
    result(
      unlisted.length === 0,
      "each version page lists every file of its version and links its manual, as the front page links the newest's",
      unlisted.join('; '),
    );

    // The front page as a visitor meets it, at each width, light and dark.
    await page.goto(`${origin}/`, { waitUntil: 'load' });
    await screenshot(page, 'page-1280.png');
    await screenshot(page, 'page-1280-first-screen.png', false);
    await firstScreen(page, '1280 × 800');
    await frontLimits(page, '1280 × 800', Infinity);
    await axe(page, 'light, 1280 px');
    await page.emulateMedia({ colorScheme: 'dark' });
    await screenshot(page, 'page-1280-dark.png');
    await axe(page, 'dark, 1280 px');

    // A phone: nothing is wider than the screen but a block of code, which
    // scrolls on its own.
    await page.setViewportSize({ width: 375, height: 812 });
    await axe(page, 'dark, 375 px');
    await screenshot(page, 'page-375-dark.png');
    await page.emulateMedia({ colorScheme: 'light' });
    await screenshot(page, 'page-375.png');
    await screenshot(page, 'page-375-first-screen.png', false);
    await firstScreen(page, '375 × 812');
    await frontLimits(page, '375 × 812', 5);
    await axe(page, 'light, 375 px');
    // The newest version's page, as a visitor who wants more meets it.
    // (A page that the front page does not reach is a fault reported above.)
    const newest = pages.find((url) => new URL(url).pathname === `/${versions[0]}.html`);
    if (newest) {
      await page.goto(newest, { waitUntil: 'load' });
      await screenshot(page, 'version-375.png');
      const details = await measure(page);
      console.log(
        `     ${versions[0]}.html at 375 × 812: ${details.words} words, ${details.height} px` +
          ` (${details.screens.toFixed(1)} screens), its longest sentence ${details.sentence} words`,
      );
      await page.emulateMedia({ colorScheme: 'dark' });
      await screenshot(page, 'version-375-dark.png');
      await page.setViewportSize({ width: 1280, height: 800 });
      await screenshot(page, 'version-1280-dark.png');
      await page.emulateMedia({ colorScheme: 'light' });
      await screenshot(page, 'version-1280.png');
      await page.setViewportSize({ width: 375, height: 812 });
    }
    const wide = [];
    for (const url of pages) {
      await page.goto(url, { waitUntil: 'load' });
      const width = await page.evaluate(() => {
        const viewport = document.documentElement.clientWidth;
        const found = [];
        for (const element of document.body.querySelectorAll('*')) {
          if (element.parentElement.closest('pre')) continue;
          const box = element.getBoundingClientRect();
          if (box.width === 0 && box.height === 0) continue;
          if (box.left < -0.5 || box.right > viewport + 0.5) {
            const text = element.textContent.trim().slice(0, 40);
            found.push(
              `<${element.tagName.toLowerCase()}${element.className ? ` class="${element.className}"` : ''}> ` +
                `${Math.round(box.left)} to ${Math.round(box.right)} px "${text}"`,
            );
          }
        }
        const scroll = document.documentElement.scrollWidth;
        if (scroll > viewport) found.push(`${scroll} px wide`);
        return found;
      });
      if (width.length) wide.push(`${new URL(url).pathname}: ${width.slice(0, 5).join('; ')}`);
    }
    result(
      wide.length === 0,
      `at 375 px nothing is wider than the screen but code (${pages.length} pages)`,
      wide.join(' | '),
    );

    // The other pages, light, at 1280 px.
    await page.setViewportSize({ width: 1280, height: 800 });
    for (const url of pages.slice(1)) {
      await page.goto(url, { waitUntil: 'load' });
      await axe(page, `light, 1280 px, ${new URL(url).pathname.slice(1)}`);
    }

    // With its stylesheet off, for the order in which the page reads.
    await page.goto(`${origin}/`, { waitUntil: 'load' });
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
