// Reads what one run of run.sh left in its output folder, checks the program's results and
// prints the table of figures.
//
//   node report.mjs --out <folder> --phones N --modes "fixed settle ..." [--peers "value networkidle"]
//
// For every mode of the program, <folder>/<mode>/ is its work folder (information table
// "info.txt", "BalanceHistory.sqlite", "vellora.log.txt") and <folder>/<mode>.measure.json its
// time and memory; for every peer wait, <folder>/peer-<wait>.json and .measure.json.
// Checks: every mode ended with code 0 and listed every phone with its account's balance; the
// information tables of all modes are the same apart from when they were made (the "DateTime:"
// line and the "LastQueryTime" column); the history rows are the same apart from their
// number and query time (NN, QueryDateTime); the peers read every balance right.
// Writes <folder>/results.md and results.json; exits 1 when a check failed.
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { loginOf, balanceKopecksOf, moneyText } from './accounts.mjs';
import { requestTimes, mean } from './logtimes.mjs';

const args = process.argv.slice(2);
function option(name, fallback) {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
}
const out = option('--out', '');
const phones = Number(option('--phones', '100'));
const modes = option('--modes', '').split(/\s+/).filter(Boolean);
const peers = option('--peers', '').split(/\s+/).filter(Boolean);
if (!out || !modes.length) {
  console.error('usage: node report.mjs --out <folder> --phones N --modes "<names>" [--peers "<waits>"]');
  process.exit(2);
}

const failures = [];
function fail(text) { failures.push(text); }
function readJson(file) {
  try { return JSON.parse(fs.readFileSync(file, 'utf8')); } catch { return null; }
}

const expected = new Map();
for (let n = 1; n <= phones; ++n) expected.set(loginOf(n), moneyText(balanceKopecksOf(n)));

// The information table without what tells when it was made, as lines; null when missing.
function infoTable(mode) {
  const file = path.join(out, mode, 'info.txt');
  if (!fs.existsSync(file)) return null;
  const lines = new TextDecoder('windows-1251').decode(fs.readFileSync(file)).split('\r\n');
  const headerAt = lines.findIndex((l) => l.startsWith('NN\t'));
  if (headerAt < 0) { fail(mode + ': info.txt has no header line'); return null; }
  const head = lines[headerAt].split('\t');
  const dropped = head.indexOf('LastQueryTime');
  const balance = head.indexOf('Balance'), number = head.indexOf('PhoneNum');
  const rows = lines.slice(headerAt + 1).filter((l) => l !== '');
  if (rows.length !== phones) fail(mode + ': info.txt lists ' + rows.length + ' phones, not ' + phones);
  let wrong = 0;
  for (const row of rows) {
    const cells = row.split('\t');
    const want = expected.get(cells[number]);
    // The table writes money with four decimals: "101.0100".
    if (!want || cells[balance] !== want + '00') {
      if (++wrong <= 3) fail(mode + ': phone ' + cells[number] + ' has balance "' + cells[balance] + '", expected ' + (want ? want + '00' : 'no such phone'));
    }
  }
  if (wrong > 3) fail(mode + ': ' + wrong + ' phones with a wrong or missing balance in all');
  const keep = (l) => l.split('\t').filter((_, i) => i !== dropped).join('\t');
  return [...lines.slice(0, headerAt).filter((l) => !l.startsWith('DateTime:')), keep(lines[headerAt]), ...rows.map(keep)];
}

// The history rows without their number and query time, in the order they were stored (so a
// mode that stores out of slot order differs), as lines; null when missing.
function historyRows(mode) {
  const db = path.join(out, mode, 'BalanceHistory.sqlite');
  if (!fs.existsSync(db)) { fail(mode + ': no BalanceHistory.sqlite'); return null; }
  const columns = execFileSync('sqlite3', [db, "SELECT name FROM pragma_table_info('Phones') ORDER BY cid"], { encoding: 'utf8' })
    .split('\n').filter((c) => c && c !== 'NN' && c !== 'QueryDateTime');
  const list = columns.map((c) => '"' + c.replace(/"/g, '""') + '"').join(', ');
  const text = execFileSync('sqlite3', ['-header', '-separator', '\t', '-nullvalue', '<NULL>', db,
                                        'SELECT ' + list + ' FROM Phones ORDER BY NN'],
                            { encoding: 'utf8', maxBuffer: 64 << 20 });
  const lines = text.split('\n').filter((l) => l !== '');
  if (lines.length - 1 !== phones) fail(mode + ': the history holds ' + (lines.length - 1) + ' rows, not ' + phones);
  return lines;
}

function firstDifference(a, b) {
  for (let i = 0; i < Math.max(a.length, b.length); ++i)
    if (a[i] !== b[i]) return 'line ' + (i + 1) + ':\n    ' + (a[i] ?? '<none>') + '\n    ' + (b[i] ?? '<none>');
  return '';
}

const rows = [];
let referenceInfo = null, referenceHistory = null;
for (const mode of modes) {
  const m = readJson(path.join(out, mode + '.measure.json'));
  if (!m) { fail(mode + ': no measurement (the program did not run)'); continue; }
  if (m.exitCode !== 0) fail(mode + ': the program ended with ' + (m.signal ? 'signal ' + m.signal : 'code ' + m.exitCode));
  const logFile = path.join(out, mode, 'vellora.log.txt');
  const log = fs.existsSync(logFile) ? requestTimes(logFile) : null;
  if (log && log.requests.length !== phones) fail(mode + ': the log shows ' + log.requests.length + ' requests, not ' + phones);
  const info = infoTable(mode);
  const history = historyRows(mode);
  if (info) {
    if (!referenceInfo) referenceInfo = { mode, lines: info };
    else if (firstDifference(referenceInfo.lines, info))
      fail('the information tables of ' + referenceInfo.mode + ' and ' + mode + ' differ at ' + firstDifference(referenceInfo.lines, info));
  }
  if (history) {
    if (!referenceHistory) referenceHistory = { mode, lines: history };
    else if (firstDifference(referenceHistory.lines, history))
      fail('the history rows of ' + referenceHistory.mode + ' and ' + mode + ' differ at ' + firstDifference(referenceHistory.lines, history));
  }
  rows.push({
    mode, phones, cycleMs: m.wallMs, perRequestMs: m.wallMs / phones,
    logPerRequestMs: log ? mean(log.requests.map((r) => r.ms)) : null,
    afterLoadWaitMs: log ? mean(log.loadWaits) : null,
    peakMiB: m.peakRssKiB / 1024, peakPssMiB: m.peakPssKiB / 1024, peakProcesses: m.peakProcesses,
  });
}
for (const wait of peers) {
  const m = readJson(path.join(out, 'peer-' + wait + '.measure.json'));
  const p = readJson(path.join(out, 'peer-' + wait + '.json'));
  if (!m || !p) { fail('peer (' + wait + '): no result'); continue; }
  if (m.exitCode !== 0) fail('peer (' + wait + '): ended with code ' + m.exitCode);
  if (p.wrongBalances) fail('peer (' + wait + '): ' + p.wrongBalances + ' wrong balances');
  if (p.requests.length !== phones) fail('peer (' + wait + '): ' + p.requests.length + ' requests, not ' + phones);
  rows.push({
    mode: 'peer: chromium+playwright (' + wait + ')', phones, cycleMs: m.wallMs, perRequestMs: m.wallMs / phones,
    logPerRequestMs: mean(p.requests.map((r) => r.ms)), afterLoadWaitMs: null,
    peakMiB: m.peakRssKiB / 1024, peakPssMiB: m.peakPssKiB / 1024, peakProcesses: m.peakProcesses,
    steps: p.meanStepMs,
  });
}

const fmt = (v, digits = 0) => (v === null || v === undefined || Number.isNaN(v) ? '-' : v.toFixed(digits));
const header = ['mode', 'phones', 'cycle s', 'per request ms', 'per request ms (own timestamps)', 'wait after load ms', 'peak MiB',
                'peak PSS MiB', 'peak processes'];
const table = [header, ...rows.map((r) => [r.mode, String(r.phones), fmt(r.cycleMs / 1000, 1), fmt(r.perRequestMs),
                                            fmt(r.logPerRequestMs), fmt(r.afterLoadWaitMs), fmt(r.peakMiB), fmt(r.peakPssMiB),
                                            String(r.peakProcesses)])];
const md = [
  '| ' + table[0].join(' | ') + ' |',
  '|' + table[0].map((_, i) => (i === 0 ? ' --- ' : ' ---: ')).join('|') + '|',
  ...table.slice(1).map((r) => '| ' + r.join(' | ') + ' |'),
].join('\n');
const stepLines = rows.filter((r) => r.steps).map((r) => r.mode + ', mean ms per step: ' +
  Object.entries(r.steps).map(([k, v]) => k + ' ' + v).join(', '));
const checks = (stepLines.length ? stepLines.join('\n') + '\n\n' : '') + (failures.length ? 'FAILED:\n' + failures.map((f) => '- ' + f).join('\n')
  : 'checks passed: every mode listed all ' + phones + ' phones with their balances; ' +
    (modes.length > 1 ? 'the information tables and history rows of ' + modes.join(', ') + ' are identical'
                      : 'one mode only, nothing to compare') +
    (peers.length ? '; the peer read every balance' : ''));
fs.writeFileSync(path.join(out, 'results.md'), md + '\n\n' + checks + '\n');
fs.writeFileSync(path.join(out, 'results.json'), JSON.stringify({ phones, rows, failures }, null, 2) + '\n');
console.log(md + '\n\n' + checks);
process.exit(failures.length ? 1 : 0);
