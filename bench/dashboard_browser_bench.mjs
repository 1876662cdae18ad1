// The dashboard in Debian's chromium over a store of 100,000 units (dashboard_store_generator):
// how long until the overview is complete with its chart (goal: at most 500 ms), and how long a
// unit a station records takes to appear on an open overview (goal: within 1 s). Medians of
// REPETITIONS, written as Google Benchmark JSON for scripts/bench_table.py.
//   node dashboard_browser_bench.mjs BUILD_DIR OUTPUT.json [REPETITIONS]

import { spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';

const [build, output, repetitionsText] = process.argv.slice(2);
const repetitions = Number(repetitionsText || 5);
process.env.MORLIND_DASHBOARD ??= join(build, 'dashboard/morlind-dashboard');
process.env.MORLIND_DASHBOARD_TEST_STORE ??= join(build, 'tests/dashboard/dashboard_test_store');
const session = await import('../tests/dashboard/browser/dashboard_session.js');

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const folder = session.scratchFolder();
const db = join(folder, 'production.db');
const generated = spawnSync(join(build, 'bench/dashboard_store_generator'), [db, '100000'],
  { encoding: 'utf8' });
if (generated.status !== 0) {
  throw new Error(`the generator failed: ${generated.stderr}`);
}
const dashboard = await session.startDashboard('--db', db);
const browser = await session.launchBrowser(folder);
const complete = [];
const live = [];
try {
  for (let i = 0; i < repetitions; ++i) {
    const page = await browser.newPage();
    const start = performance.now();
    await page.goto(dashboard.url + '/');
    await page.waitForSelector('#yield-chart[data-drawn="yes"]');
    complete.push(performance.now() - start);

    await page.waitForSelector('#latest[data-updates]');
    const recorded = performance.now();
    const serial = session.testStore('unit', db, 'pool-a', `live-${i}`, 'written');
    await page.waitForFunction((wanted) => Array.from(document.querySelectorAll('#latest tbody tr'))
      .some((row) => row.cells[4].textContent === wanted), { timeout: 10000, polling: 'mutation' }, serial);
    live.push(performance.now() - recorded);
    await page.close();
  }
} finally {
  await browser.close();
  await dashboard.stop();
  session.removeFolder(folder);
}

const entry = (name, values) => ({
  name, run_name: name, run_type: 'aggregate', aggregate_name: 'median', repetitions,
  real_time: median(values), time_unit: 'ms',
});
const benchmarks = [
  entry('BM_DashboardPageComplete/sqlite/100000 (browser)', complete),
  entry('BM_DashboardLiveUnit/sqlite/100000 (browser)', live),
];
writeFileSync(output, JSON.stringify({ benchmarks }, null, 2));
for (const b of benchmarks) {
  console.log(`${b.name}: ${b.real_time.toFixed(1)} ms`);
}
