// morlind-dashboard in a real browser: each page over a store with known units, live units,
// serial search, text that looks like markup, tokens, and the downloads.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  launchBrowser, removeFolder, runDashboardToEnd, scratchFolder, seededStore, startDashboard,
  testStore, tokenFile, watchedPage,
} from './dashboard_session.js';

const cellTexts = (page, selector) =>
  page.$$eval(selector, (cells) => cells.map((cell) => cell.textContent));

describe('morlind-dashboard on loopback', () => {
  let folder;
  let db;
  let dashboard;
  let browser;

  before(async () => {
    folder = scratchFolder();
    db = seededStore(folder);
    dashboard = await startDashboard('--db', db);
    browser = await launchBrowser(folder);
  });
  after(async () => {
    await browser?.close();
    await dashboard?.stop();
    removeFolder(folder);
  });

  test('the overview shows pools, stations, the yield chart and the latest units', async () => {
    const { page, problems } = await watchedPage(browser);
    const response = await page.goto(dashboard.url + '/');
    assert.equal(response.status(), 200);
    assert.match(response.headers()['content-security-policy'], /script-src 'self'/);
    await page.waitForSelector('body[data-ready="yes"]');
    assert.deepEqual(await cellTexts(page, '#pools tbody tr td:first-child'), ['line1', 'line2', 'spare']);
    const line1 = await cellTexts(page, '#pools tbody tr:first-child td');
    assert.deepEqual(line1.slice(4, 8), ['7', '65529', '4', '3']);
    assert.ok((await cellTexts(page, '#stations tbody td:first-child')).includes('bench-2'));
    assert.equal(await page.$eval('#yield-chart', (canvas) => canvas.dataset.drawn), 'yes');
    assert.equal(await page.$eval('#latest tbody tr td a', (link) => link.getAttribute('href')), '/unit/12');
    assert.equal(await page.evaluate(() => window.pwned), undefined);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a unit recorded by a station appears on an open overview', async () => {
    const { page, problems } = await watchedPage(browser);
    await page.goto(dashboard.url + '/');
    await page.waitForSelector('#latest[data-updates]');  // the live stream has started
    const serial = testStore('unit', db, 'line1', 'bench-live', 'written');
    await page.waitForFunction(
      (wanted) => Array.from(document.querySelectorAll('#latest tbody tr'))
        .some((row) => row.cells[4].textContent === wanted && row.cells[2].textContent === 'bench-live'),
      { timeout: 5000 }, serial);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('failures group by reason code and open their units', async () => {
    const { page, problems } = await watchedPage(browser);
    await page.goto(dashboard.url + '/failures');
    const codes = await cellTexts(page, '#failures tbody td:first-child');
    assert.deepEqual([...codes].sort(), ['device-gone', 'interrupted', 'none', 'verify-mismatch']);
    await page.select('select[name="reason"]', 'interrupted');
    await Promise.all([page.waitForNavigation(), page.click('form.filter button')]);
    assert.deepEqual(await cellTexts(page, '#failed-units tbody td:nth-child(7)'), ['abandoned']);
    await page.goto(dashboard.url + '/failures');
    const link = await page.$$eval('#failures tbody tr', (rows) => rows
      .find((row) => row.cells[0].textContent === 'verify-mismatch')
      .querySelector('a').getAttribute('href'));
    await page.goto(dashboard.url + link);
    assert.deepEqual(await cellTexts(page, '#failed-units tbody td:nth-child(3)'), ['bench-2', 'bench-2']);
    await Promise.all([page.waitForNavigation(), page.click('#failed-units tbody tr a')]);
    assert.match(await page.title(), /^Unit 6 /);
    assert.ok((await cellTexts(page, 'dl.unit dd')).includes('verify found a difference at byte 18'));
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('serial search gives every row a serial ever had', async () => {
    const { page, problems } = await watchedPage(browser);
    await page.goto(dashboard.url + '/serial');
    await page.type('input[name="q"]', '00a1b2c30000');
    await Promise.all([page.waitForNavigation(), page.click('form.filter button')]);
    assert.deepEqual(await cellTexts(page, '#serial-results tbody td:nth-child(6)'), ['new', 'rework']);
    assert.deepEqual(await cellTexts(page, '#serial-results tbody td:nth-child(5)'),
      ['00A1B2C30000', '00A1B2C30000']);
    await page.goto(dashboard.url + '/serial?q=not-hex');
    assert.match(await page.$eval('main', (main) => main.textContent), /hexadecimal digits/);
    assert.deepEqual(problems.filter((problem) => !problem.includes('400')), []);
    await page.close();
  });

  test('an identity holding <script> is shown as text and runs nowhere', async () => {
    const { page, problems } = await watchedPage(browser);
    for (const path of ['/unit/4', '/unit/8', '/', '/failures', '/serial?q=00A1B2C4']) {
      await page.goto(dashboard.url + path);
      assert.equal(await page.evaluate(() => window.pwned), undefined, path);
      assert.equal(await page.$$eval('script', (scripts) => scripts.length), 2, path);
      assert.equal(await page.$$eval('img', (images) => images.length), 0, path);
    }
    await page.goto(dashboard.url + '/unit/4');
    const identity = await page.$eval('dl.unit pre', (pre) => pre.textContent);
    assert.match(identity, /"product_string": "<script>window.pwned=1<\/script>"/);
    assert.match(identity, /Brélcom & \\"Co\\"/);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('downloads give each table as CSV with formulas neutralised, and as JSON', async () => {
    const { page, problems } = await watchedPage(browser);
    await page.goto(dashboard.url + '/downloads');
    const links = await page.$$eval('#downloads a', (anchors) => anchors.map((a) => a.getAttribute('href')));
    assert.equal(links.length, 14);
    const answers = await page.evaluate(async (hrefs) => Promise.all(hrefs.map(async (href) => {
      const response = await fetch(href);
      return { href, status: response.status, type: response.headers.get('content-type'), text: await response.text() };
    })), links);
    for (const answer of answers) {
      assert.equal(answer.status, 200, answer.href);
      if (answer.href.endsWith('.json')) {
        assert.ok(Array.isArray(JSON.parse(answer.text)), answer.href);
      } else {
        assert.equal(answer.type, 'text/csv; charset=utf-8', answer.href);
        assert.doesNotMatch(answer.text, /(^|,)[=+@-]/m, answer.href);
      }
    }
    const failures = answers.find((answer) => answer.href === '/data/failed-units.csv').text;
    assert.match(failures, /,"'=HYPERLINK\(""http:\/\/example.invalid""\)",.*,failed,,'=1\+2,/m);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('morlind-dashboard with a token', () => {
  const token = 'line-7-token-0123456789abcdef';
  let folder;
  let dashboard;
  let browser;

  before(async () => {
    folder = scratchFolder();
    // Any address but loopback needs the token; this one listens on every interface.
    dashboard = await startDashboard('--db', seededStore(folder), '--listen', '0.0.0.0',
      '--token-file', tokenFile(folder, token));
    browser = await launchBrowser(folder);
  });
  after(async () => {
    await browser?.close();
    await dashboard?.stop();
    removeFolder(folder);
  });

  test('a non-loopback address without a token is refused', () => {
    const run = runDashboardToEnd('--db', 'unused.db', '--listen', '0.0.0.0', '--port', '0');
    assert.equal(run.status, 1);
    assert.match(run.stderr, /listening on 0\.0\.0\.0 needs --token-file FILE/);
  });

  test('a wrong token is refused, the right one lets the browser in', async () => {
    const { page, problems } = await watchedPage(browser);
    const first = await page.goto(dashboard.url + '/');
    assert.equal(first.status(), 401);
    await page.type('input[name="token"]', 'not-the-token-0123456789');
    const [wrong] = await Promise.all([page.waitForNavigation(), page.click('button[type="submit"]')]);
    assert.equal(wrong.status(), 401);
    assert.match(await page.$eval('.error', (p) => p.textContent), /not the dashboard's token/);
    const data = await page.evaluate(async () => (await fetch('/data/pools.json')).status);
    assert.equal(data, 401);

    await page.type('input[name="token"]', token);
    const [right] = await Promise.all([page.waitForNavigation(), page.click('button[type="submit"]')]);
    assert.equal(right.status(), 200);
    assert.equal(await page.title(), 'Overview - morlind dashboard');
    const cookies = await page.cookies();
    assert.equal(cookies.length, 1);
    assert.equal(cookies[0].httpOnly, true);
    assert.equal(cookies[0].sameSite, 'Strict');
    assert.notEqual(cookies[0].value, token);
    assert.deepEqual(problems.filter((problem) => !problem.includes('401')), []);
    await page.close();
  });

  test('scripts take the token as a bearer token', async () => {
    const ask = (authorization) => fetch(dashboard.url + '/data/pools.json',
      { headers: authorization ? { authorization } : {} });
    assert.equal((await ask()).status, 401);
    assert.equal((await ask('Bearer wrong-token-0123456789abc')).status, 401);
    const answer = await ask(`Bearer ${token}`);
    assert.equal(answer.status, 200);
    assert.equal((await answer.json()).length, 3);
  });
});
