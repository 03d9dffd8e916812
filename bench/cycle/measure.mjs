// Runs one command and measures it: wall time, and the peak memory of its whole process tree
// (the sum of the resident sizes of the command and all its descendants, sampled from /proc
// every 100 ms; a descendant keeps being counted after its parent is gone). The peak of the
// proportional set sizes is kept beside it.
//
//   node measure.mjs --json <file> [--stdout <file>] [--stderr <file>] -- <command> [args...]
//
// Writes {"wallMs", "peakRssKiB", "peakPssKiB", "peakProcesses", "samples", "exitCode", "signal"} to the
// JSON file and exits with the command's exit code (1 when it was ended by a signal).
import fs from 'node:fs';
import { spawn } from 'node:child_process';

const argv = process.argv.slice(2);
const dashes = argv.indexOf('--');
if (dashes < 0 || dashes === argv.length - 1) {
  console.error('usage: node measure.mjs --json <file> [--stdout <file>] [--stderr <file>] -- <command> [args...]');
  process.exit(2);
}
const own = argv.slice(0, dashes);
const command = argv.slice(dashes + 1);
function option(name) {
  const i = own.indexOf(name);
  return i >= 0 && i + 1 < own.length ? own[i + 1] : '';
}
const jsonFile = option('--json');
if (!jsonFile) {
  console.error('measure.mjs: --json <file> is needed');
  process.exit(2);
}
const outFile = option('--stdout'), errFile = option('--stderr');

// One line of /proc/<pid>/stat: the parent's id and the start time (so that a reused id
// is not taken for a process that has ended).
function readStat(pid) {
  try {
    const s = fs.readFileSync('/proc/' + pid + '/stat', 'latin1');
    const fields = s.slice(s.lastIndexOf(')') + 2).split(' ');
    return { ppid: Number(fields[1]), start: fields[19] };
  } catch {
    return null;
  }
}
// The resident size, and the proportional one (shared pages divided among their users, so a
// tree of processes sharing libraries is not counted several times over).
function memoryKiB(pid) {
  const read = (file, key) => {
    try {
      const m = new RegExp(key + ':\\s+(\\d+) kB').exec(fs.readFileSync('/proc/' + pid + '/' + file, 'latin1'));
      return m ? Number(m[1]) : 0;
    } catch {
      return 0;
    }
  };
  return { rss: read('status', 'VmRSS'), pss: read('smaps_rollup', 'Pss') };
}

const tracked = new Map();  // pid -> start time, every process of the tree seen so far
let peakRss = 0, peakPss = 0, peakProcs = 0, samples = 0;

function sample(rootPid) {
  const stats = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const st = readStat(name);
    if (st) stats.set(Number(name), st);
  }
  const rootStat = stats.get(rootPid);
  if (rootStat && !tracked.has(rootPid)) tracked.set(rootPid, rootStat.start);
  // Descendants: children of any tracked process, repeated until nothing new is found.
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, st] of stats) {
      if (!tracked.has(pid) && tracked.has(st.ppid) && tracked.get(st.ppid) === stats.get(st.ppid)?.start) {
        tracked.set(pid, st.start);
        grew = true;
      }
    }
  }
  let rss = 0, pss = 0, alive = 0;
  for (const [pid, start] of tracked) {
    const st = stats.get(pid);
    if (!st || st.start !== start) { tracked.delete(pid); continue; }
    const m = memoryKiB(pid);
    rss += m.rss;
    pss += m.pss;
    ++alive;
  }
  ++samples;
  peakRss = Math.max(peakRss, rss);
  peakPss = Math.max(peakPss, pss);
  peakProcs = Math.max(peakProcs, alive);
}

const stdio = ['ignore', outFile ? fs.openSync(outFile, 'w') : 'inherit', errFile ? fs.openSync(errFile, 'w') : 'inherit'];
const started = process.hrtime.bigint();
const child = spawn(command[0], command.slice(1), { stdio });
child.on('error', (e) => {
  console.error('measure.mjs: cannot start ' + command[0] + ': ' + e.message);
  process.exit(127);
});
const timer = setInterval(() => sample(child.pid), 100);
sample(child.pid);
child.on('exit', (code, signal) => {
  const wallMs = Number(process.hrtime.bigint() - started) / 1e6;
  clearInterval(timer);
  const result = { command, wallMs: Math.round(wallMs), peakRssKiB: peakRss, peakPssKiB: peakPss, peakProcesses: peakProcs, samples,
                   exitCode: code, signal };
  fs.writeFileSync(jsonFile + '.tmp', JSON.stringify(result, null, 2) + '\n');
  fs.renameSync(jsonFile + '.tmp', jsonFile);
  process.exit(code === null ? 1 : code);
});
