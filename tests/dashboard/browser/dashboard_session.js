// What the browser tests share: a production store with known units, morlind-dashboard
// serving it, and Debian's chromium driven headless by puppeteer-core (never a browser of
// puppeteer's own).

import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

const dashboardProgram = process.env.MORLIND_DASHBOARD;
const testStoreProgram = process.env.MORLIND_DASHBOARD_TEST_STORE;
if (!dashboardProgram || !testStoreProgram) {
  throw new Error('MORLIND_DASHBOARD and MORLIND_DASHBOARD_TEST_STORE name the programs: run through ctest');
}

export function scratchFolder() {
  return mkdtempSync(join(tmpdir(), 'morlind-dashboard-'));
}

export function removeFolder(folder) {
  rmSync(folder, { recursive: true, force: true });
}

// dashboard_test_store with the arguments; its standard output.
export function testStore(...args) {
  const run = spawnSync(testStoreProgram, args, { encoding: 'utf8' });
  if (run.status !== 0) {
    throw new Error(`dashboard_test_store ${args.join(' ')} failed: ${run.stderr}`);
  }
  return run.stdout.trim();
}

export function seededStore(folder) {
  const db = join(folder, 'production.db');
  testStore('seed', db);
  return db;
}

export function tokenFile(folder, token) {
  const file = join(folder, 'token');
  writeFileSync(file, token + '\n', { mode: 0o600 });
  return file;
}

// Runs morlind-dashboard to its end (for refusals); its exit code and what it wrote.
export function runDashboardToEnd(...args) {
  const run = spawnSync(dashboardProgram, args, { encoding: 'utf8', timeout: 10000 });
  return { status: run.status, stdout: run.stdout, stderr: run.stderr };
}

// Starts morlind-dashboard on a free port; resolves once it says where it serves.
export function startDashboard(...args) {
  return new Promise((resolve, reject) => {
    const child = spawn(dashboardProgram, ['--port', '0', ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stderr.on('data', (chunk) => { err += chunk; });
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const serving = out.match(/serving (http:\/\/\S+:(\d+)\/)/);
      if (serving) {
        resolve({
          url: `http://127.0.0.1:${serving[2]}`,
          stop: () => new Promise((done) => { child.once('exit', done); child.kill('SIGTERM'); }),
        });
      }
    });
    child.on('exit', (code) => reject(new Error(`morlind-dashboard ended (${code}): ${err}`)));
  });
}

export async function launchBrowser(folder) {
  return puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: false,  // the flags below say it, as Debian's chromium takes them
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic',
           `--user-data-dir=${join(folder, 'chromium')}`],
  });
}

// A page that records what went wrong in it: console errors, failed requests, and any
// request to another machine (aborted).
export async function watchedPage(browser) {
  const page = await browser.newPage();
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error') {
      problems.push(`console: ${message.text()}`);
    }
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (url.hostname !== '127.0.0.1' && url.protocol !== 'data:') {
      problems.push(`request to another machine: ${request.url()}`);
      request.abort();
    } else {
      request.continue();
    }
  });
  return { page, problems };
}
