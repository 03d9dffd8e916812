// A fake operator self-service site for the request-speed benchmark, on 127.0.0.1 only.
//
//   node site.mjs [--port N] [--accounts 100] [--port-file FILE]
//
// Accounts 1..N as accounts.mjs defines them (login, password, distinct balance).
//
//   GET  /signin           the sign-in form (login, pwd), posted to /account
//   POST /account          200 and the account page with a session cookie, or 401 (wrong
//                          login or password); any other method 405
//   GET  /api/details      the line of the account page its script fills in: answered after
//                          50..150 ms (fixed per account), 401 without the session cookie
//   GET  /stats            JSON: requests counted by path and status since the start
//   anything else          404
//
// The pages are in Windows-1251, as operator sites send them. The balance and the tariff are
// in the page the server sends; the details line (bonus points, status) is filled by the
// page's script after the XHR and marks the body with data-ready="1" when it is done.
import http from 'node:http';
import fs from 'node:fs';
import crypto from 'node:crypto';
import { loginOf, passwordOf, balanceKopecksOf, moneyText, detailsDelayMs, maxAccounts, cp1251 } from './accounts.mjs';

const args = process.argv.slice(2);
function option(name, fallback) {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
}
const port = Number(option('--port', '0'));
const accountCount = Number(option('--accounts', '100'));
const portFile = option('--port-file', '');
if (!Number.isInteger(accountCount) || accountCount < 1 || accountCount > maxAccounts) {
  console.error('site.mjs: --accounts must be 1..999');
  process.exit(2);
}

const accounts = new Map();
for (let n = 1; n <= accountCount; ++n) accounts.set(loginOf(n), n);
const sessions = new Map();  // session id -> account number

const stats = {};
function count(path, status) {
  const key = path + ' ' + status;
  stats[key] = (stats[key] || 0) + 1;
}

function send(res, req, status, body, type = 'text/html; charset=windows-1251', headers = {}) {
  const bytes = typeof body === 'string' ? (type.includes('1251') ? cp1251(body) : Buffer.from(body, 'utf8')) : body;
  res.writeHead(status, { 'Content-Type': type, 'Content-Length': bytes.length, 'Cache-Control': 'no-store', ...headers });
  res.end(req.method === 'HEAD' ? undefined : bytes);
  count(new URL(req.url, 'http://x').pathname, status);
}

function page(title, body, script = '') {
  return '<!DOCTYPE html>\r\n<html><head><meta charset="windows-1251"><title>' + title + '</title>' +
    '<style>body{font-family:sans-serif;margin:2em}label{display:block;margin:.5em 0}</style>' +
    (script ? '<script>' + script + '</script>' : '') + '</head><body>\r\n' + body + '\r\n</body></html>\r\n';
}

const signinPage = page('Вход в личный кабинет',
  '<h1>Личный кабинет</h1>\r\n<form id="signin" method="post" action="/account">\r\n' +
  '<label>Номер телефона <input name="login" id="login" autocomplete="username"></label>\r\n' +
  '<label>Пароль <input name="pwd" id="pwd" type="password" autocomplete="current-password"></label>\r\n' +
  '<button type="submit" id="submit">Войти</button>\r\n</form>');

const accountScript =
  "document.addEventListener('DOMContentLoaded', function () {\n" +
  "  var x = new XMLHttpRequest();\n" +
  "  x.open('GET', '/api/details');\n" +
  "  x.onload = function () {\n" +
  "    var d = JSON.parse(x.responseText);\n" +
  "    document.getElementById('bonus').textContent = d.bonus;\n" +
  "    document.getElementById('state').textContent = d.state;\n" +
  "    document.body.setAttribute('data-ready', '1');\n" +
  "  };\n" +
  "  x.send();\n" +
  "});\n";

function accountPage(n) {
  return page('Личный кабинет ' + loginOf(n),
    '<h1>Абонент ' + loginOf(n) + '</h1>\r\n' +
    '<p>Баланс: <b id=balance>' + moneyText(balanceKopecksOf(n)) + '</b> руб.</p>\r\n' +
    '<p>Тариф: <i id=tariff>Тариф №' + n + '</i></p>\r\n' +
    '<p>Бонусы: <span id="bonus">загрузка…</span>; состояние: <span id="state"></span></p>', accountScript);
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const parts = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size > 65536) { reject(new Error('too large')); req.destroy(); return; }
      parts.push(c);
    });
    req.on('end', () => resolve(Buffer.concat(parts)));
    req.on('error', reject);
  });
}

function cookie(req, name) {
  for (const item of (req.headers.cookie || '').split(';')) {
    const eq = item.indexOf('=');
    if (eq > 0 && item.slice(0, eq).trim() === name) return item.slice(eq + 1).trim();
  }
  return '';
}

async function handle(req, res) {
  const url = new URL(req.url, 'http://127.0.0.1');
  const path = url.pathname;
  if (path === '/signin') {
    if (req.method !== 'GET' && req.method !== 'HEAD') return send(res, req, 405, page('405', 'Method not allowed'), undefined, { Allow: 'GET, HEAD' });
    return send(res, req, 200, signinPage);
  }
  if (path === '/account') {
    if (req.method !== 'POST') return send(res, req, 405, page('405', 'Method not allowed'), undefined, { Allow: 'POST' });
    const form = new URLSearchParams((await readBody(req)).toString('latin1'));
    const n = accounts.get(form.get('login') || '');
    if (!n || form.get('pwd') !== passwordOf(n))
      return send(res, req, 401, page('Ошибка входа', '<p>Неверный логин или пароль</p>'));
    const sid = crypto.randomBytes(12).toString('hex');
    sessions.set(sid, n);
    return send(res, req, 200, accountPage(n), undefined, { 'Set-Cookie': 'sid=' + sid + '; Path=/; HttpOnly' });
  }
  if (path === '/api/details') {
    const n = sessions.get(cookie(req, 'sid'));
    if (!n) return send(res, req, 401, '{"error":"unauthorized"}', 'application/json');
    await new Promise((r) => setTimeout(r, detailsDelayMs(n)));
    return send(res, req, 200, JSON.stringify({ bonus: String(n * 10), state: 'Активен' }), 'application/json; charset=utf-8');
  }
  if (path === '/stats') return send(res, req, 200, JSON.stringify(stats), 'application/json');
  return send(res, req, 404, page('404', 'Not found'));
}

const server = http.createServer((req, res) => {
  handle(req, res).catch(() => {
    if (!res.headersSent) send(res, req, 400, page('400', 'Bad request'));
    else res.destroy();
  });
});
server.keepAliveTimeout = 5000;
server.listen(port, '127.0.0.1', () => {
  const actual = server.address().port;
  if (portFile) fs.writeFileSync(portFile + '.tmp', String(actual) + '\n'), fs.renameSync(portFile + '.tmp', portFile);
  console.log('site: http://127.0.0.1:' + actual + '/signin (' + accountCount + ' accounts)');
});
for (const sig of ['SIGTERM', 'SIGINT']) process.on(sig, () => server.close(() => process.exit(0)));
