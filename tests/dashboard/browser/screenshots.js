// The README's pictures of morlind-dashboard, taken by the browser its tests use:
//   node screenshots.js URL FOLDER
// writes FOLDER/dashboard-overview.png and FOLDER/dashboard-failures.png.

import { join } from 'node:path';
import { launchBrowser, removeFolder, scratchFolder } from './dashboard_session.js';

const [url, folder] = process.argv.slice(2);
const scratch = scratchFolder();
const browser = await launchBrowser(scratch);
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  await page.goto(url + '/');
  await page.waitForSelector('#yield-chart[data-drawn="yes"]');
  await page.waitForSelector('#latest[data-updates]');
  await page.screenshot({ path: join(folder, 'dashboard-overview.png'), fullPage: true });
  await page.goto(url + '/failures');
  await page.screenshot({ path: join(folder, 'dashboard-failures.png') });
} finally {
  await browser.close();
  removeFolder(scratch);
}
