// Writes a work folder for the benchmark: "phones.ini" with one monitored phone per account of
// the fake site (the program's "Custom" operator: the sign-in form's POST, then the balance
// and the tariff read from the account page by the phone's own rules) and "Options.ini" with
// the request settings of one mode (and the log switched on).
//
//   node gen.mjs --exe <vellora> --site http://127.0.0.1:<port> --phones 100 --out <folder>
//                [--requests "SettleDetection=1 Sessions=4"] [--password-cache <file>]
//
// The passwords are stored scrambled as the program stores them: the program's own
// "/EncodePassword" writes each one (kept in the cache file for the next folders).
import fs from 'node:fs';
import path from 'node:path';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { loginOf, passwordOf, maxAccounts, cp1251 } from './accounts.mjs';

const run = promisify(execFile);
const args = process.argv.slice(2);
function option(name, fallback) {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
}
const exe = option('--exe', '');
const site = option('--site', '').replace(/\/+$/, '');
const phones = Number(option('--phones', '100'));
const out = option('--out', '');
const requests = option('--requests', '').split(/[\s,]+/).filter(Boolean);
const cacheFile = option('--password-cache', '');
if (!exe || !site || !out || !Number.isInteger(phones) || phones < 1 || phones > maxAccounts) {
  console.error('usage: node gen.mjs --exe <vellora> --site <root> --phones 1..' + maxAccounts +
                ' --out <folder> [--requests "Key=Value ..."] [--password-cache <file>]');
  process.exit(2);
}
for (const r of requests) {
  if (!/^[A-Za-z][A-Za-z0-9_]*=[^\r\n]*$/.test(r)) {
    console.error('gen.mjs: not a Key=Value setting: ' + r);
    process.exit(2);
  }
}

// Writes through a temporary file and a rename, so a folder never holds a half-written file.
function writeFile(file, bytes) {
  fs.writeFileSync(file + '.tmp', bytes);
  fs.renameSync(file + '.tmp', file);
}

async function scrambledPasswords() {
  const cache = new Map();
  if (cacheFile && fs.existsSync(cacheFile)) {
    for (const line of fs.readFileSync(cacheFile, 'utf8').split('\n')) {
      const [plain, scrambled] = line.split('\t');
      if (plain && /^[0-9A-F]+$/.test(scrambled || '')) cache.set(plain, scrambled);
    }
  }
  const wanted = [];
  for (let n = 1; n <= phones; ++n) if (!cache.has(passwordOf(n))) wanted.push(passwordOf(n));
  if (wanted.length) {
    const tmp = fs.mkdtempSync(path.join(out, '.enc-'));
    fs.chmodSync(tmp, 0o700);
    const env = { ...process.env, HOME: tmp, XDG_CONFIG_HOME: tmp + '/config', XDG_RUNTIME_DIR: tmp,
                  QT_QPA_PLATFORM: 'offscreen' };
    let next = 0;
    async function worker() {  // two at a time: the machine has two cores
      while (next < wanted.length) {
        const plain = wanted[next++];
        const file = path.join(tmp, 'p-' + plain + '.txt');
        await run(exe, ['/EncodePassword', '/Password=' + plain, '/OutFile=' + file], { env, cwd: tmp });
        const scrambled = fs.readFileSync(file, 'latin1').trim();
        if (!/^[0-9A-F]+$/.test(scrambled)) throw new Error('the program wrote no scrambled password for ' + plain);
        cache.set(plain, scrambled);
      }
    }
    await Promise.all([worker(), worker()]);
    fs.rmSync(tmp, { recursive: true, force: true });
    if (cacheFile) {
      const lines = [...cache].map(([p, s]) => p + '\t' + s).join('\n') + '\n';
      writeFile(cacheFile, lines);
    }
  }
  return cache;
}

fs.mkdirSync(out, { recursive: true });
const scrambled = await scrambledPasswords();

const phoneLines = [];
for (let n = 1; n <= phones; ++n) {
  phoneLines.push(
    '[Phone] #' + n,
    'Region=Custom',
    'Monitor=TRUE',
    'TrayShow=TRUE',
    'Alias=Абонент ' + n,
    'Number=' + loginOf(n),
    'Password=' + scrambled.get(passwordOf(n)),
    'Custom_URL=' + site + '/account',
    'Custom_RequestMethod=POST',
    'Custom_QueryString=login=[login]&pwd=[password]',
    'Custom_BalanceEnabled=1',
    'Custom_BalanceStrBefore=<b id=balance>',
    'Custom_BalanceStrAfter=</b>',
    'Custom_AnyStrEnabled=1',
    'Custom_AnyStrStrBefore=<i id=tariff>',
    'Custom_AnyStrStrAfter=</i>',
    '');
}
writeFile(path.join(out, 'phones.ini'), cp1251(phoneLines.join('\r\n')));

// The log stays on: the benchmark reads the time of each request from it.
const optionLines = ['[Connection]', 'cbExecAfterRun=0', '[Debug]', 'EnableLogFile=1', '[Requests]', ...requests, ''];
writeFile(path.join(out, 'Options.ini'), cp1251(optionLines.join('\r\n')));
console.log('gen: ' + phones + ' phones in ' + out + (requests.length ? ' (' + requests.join(' ') + ')' : ''));
