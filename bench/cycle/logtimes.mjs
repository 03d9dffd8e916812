// Reads the per-request timestamps from the program's log ("vellora.log.txt", Windows-1251):
// every request starts with a line "=== Запрос по логину: <login>. ..."; the run ends with
// "Штатное завершение работы". A request's time is from its start line to the next request's
// (or to the end line); the wait after the page loaded runs from "Загружен URL" to the line
// after it that reads the page ("Вид страницы"). With request sessions the program logs the
// sessions' lines prefixed "Сеанс <n>: ": a page's wait is taken within its session, and a
// request's time is then the gap to the next request of any session (the cycle's pace).
import fs from 'node:fs';

const stamp = /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})\.(\d{3}):\t(?:LOG|ERR)\t(.*)$/;

function ms(m) {
  return Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +m[6], +m[7]);
}

export function requestTimes(logFile) {
  const text = new TextDecoder('windows-1251').decode(fs.readFileSync(logFile));
  const starts = [];
  const loadWaits = [];
  let end = null;
  const loadedAt = new Map();  // per session ('' without sessions)
  for (const line of text.split(/\r?\n/)) {
    const m = stamp.exec(line);
    if (!m) continue;
    const t = ms(m);
    const session = /^Сеанс (\d+): /.exec(m[8]);
    const key = session ? session[1] : '';
    const what = session ? m[8].slice(session[0].length) : m[8];
    if (what.startsWith('=== Запрос по логину: ')) starts.push({ login: what.slice(22).split('.')[0], t });
    else if (what === 'Штатное завершение работы') end = t;
    else if (what.includes(': Загружен URL: ')) loadedAt.set(key, t);
    else if (what.includes(': Вид страницы: ') && loadedAt.has(key)) {
      loadWaits.push(t - loadedAt.get(key));
      loadedAt.delete(key);
    }
  }
  starts.sort((a, b) => a.t - b.t);
  const requests = starts.map((s, i) => ({
    login: s.login,
    ms: (i + 1 < starts.length ? starts[i + 1].t : end ?? s.t) - s.t,
  }));
  return { requests, loadWaits, firstStartToEndMs: starts.length && end !== null ? end - starts[0].t : null };
}

export function mean(values) {
  return values.length ? values.reduce((a, b) => a + b, 0) / values.length : null;
}
