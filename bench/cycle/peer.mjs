// The peer of the benchmark: the same accounts asked by a headless Chromium (Debian's
// /usr/bin/chromium) driven by Playwright, one after another, each in a fresh incognito
// context: open the sign-in page, fill the login and the password, submit, wait until the
// account page has settled, read the balance.
//
//   node peer.mjs --site http://127.0.0.1:<port> [--phones 100] [--wait value|networkidle]
//                 [--json <file>] [--chromium /usr/bin/chromium]
//
// --wait value (default): the page counts as settled when its script has filled in the line it
// asks for by XHR (the body gets data-ready="1"); --wait networkidle: Playwright's own
// "no network connection for 500 ms".
// Prints and writes JSON: the total time, the time of each request and of its steps (new
// context and page, sign-in page, filling in, submit and load, settle, closing the context)
// and the balances read;
// exits non-zero when a balance is not the account's.
import fs from 'node:fs';
import { chromium } from 'playwright-core';
import { loginOf, passwordOf, balanceKopecksOf, moneyText, maxAccounts } from './accounts.mjs';

const args = process.argv.slice(2);
function option(name, fallback) {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
}
const site = option('--site', '').replace(/\/+$/, '');
const phones = Number(option('--phones', '100'));
const waitKind = option('--wait', 'value');
const jsonFile = option('--json', '');
const executablePath = option('--chromium', '/usr/bin/chromium');
if (!site || !Number.isInteger(phones) || phones < 1 || phones > maxAccounts || !['value', 'networkidle'].includes(waitKind)) {
  console.error('usage: node peer.mjs --site <root> [--phones 1..' + maxAccounts + '] [--wait value|networkidle] [--json <file>]');
  process.exit(2);
}

const started = performance.now();
const browser = await chromium.launch({
  executablePath,
  headless: true,
  args: ['--disable-gpu', '--no-first-run', '--no-default-browser-check'],
});
const launchMs = performance.now() - started;
const requests = [];
let wrong = 0;
try {
  for (let n = 1; n <= phones; ++n) {
    const t0 = performance.now();
    const steps = {};
    let last = t0;
    const step = (name) => {
      const now = performance.now();
      steps[name] = Math.round(now - last);
      last = now;
    };
    const context = await browser.newContext();
    try {
      const page = await context.newPage();
      step('context');
      const signin = await page.goto(site + '/signin');
      step('signin');
      if (!signin || signin.status() !== 200) throw new Error('sign-in page answered ' + (signin ? signin.status() : 'nothing'));
      await page.fill('#login', loginOf(n));
      await page.fill('#pwd', passwordOf(n));
      step('fill');
      const [reply] = await Promise.all([
        page.waitForNavigation({ waitUntil: waitKind === 'networkidle' ? 'networkidle' : 'load' }),
        page.click('#submit'),
      ]);
      if (!reply || reply.status() !== 200) throw new Error('account page answered ' + (reply ? reply.status() : 'nothing'));
      step('submit');
      if (waitKind === 'value') await page.waitForSelector('body[data-ready="1"]', { timeout: 30000 });
      step('settle');
      const balance = (await page.textContent('#balance'))?.trim() ?? '';
      const expected = moneyText(balanceKopecksOf(n));
      if (balance !== expected) {
        ++wrong;
        console.error('peer: account ' + n + ': balance "' + balance + '", expected ' + expected);
      }
      await context.close();
      step('close');
      requests.push({ login: loginOf(n), balance, ms: Math.round(performance.now() - t0), steps });
    } catch (e) {
      await context.close();
      throw e;
    }
  }
} finally {
  await browser.close();
}
const totalMs = performance.now() - started;
const ms = requests.map((r) => r.ms).sort((a, b) => a - b);
const result = {
  wait: waitKind,
  phones,
  totalMs: Math.round(totalMs),
  launchMs: Math.round(launchMs),
  perRequestMs: { mean: Math.round(ms.reduce((a, b) => a + b, 0) / ms.length), median: ms[Math.floor(ms.length / 2)],
                  min: ms[0], max: ms[ms.length - 1] },
  wrongBalances: wrong,
  meanStepMs: Object.fromEntries(Object.keys(requests[0]?.steps ?? {}).map(
    (k) => [k, Math.round(requests.reduce((a, r) => a + r.steps[k], 0) / requests.length)])),
  requests,
};
const text = JSON.stringify(result, null, 2) + '\n';
if (jsonFile) {
  fs.writeFileSync(jsonFile + '.tmp', text);
  fs.renameSync(jsonFile + '.tmp', jsonFile);
}
console.log(JSON.stringify({ ...result, requests: undefined }));
process.exit(wrong ? 1 : 0);
