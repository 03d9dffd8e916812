// The benchmark's accounts, shared by the fake site, the work folder generator and the peer.
// Account n (1..999): login "9000000nnn", password "pw-n", balance 100.00 + n roubles and
// n kopecks (101.01, 102.02, ...), each one distinct. Money is kept in whole kopecks.

export function loginOf(n) { return '9000000' + String(n).padStart(3, '0'); }
export function passwordOf(n) { return 'pw-' + n; }
export function balanceKopecksOf(n) { return 10000 + n * 100 + n; }
export function moneyText(kopecks) {
  return Math.trunc(kopecks / 100) + '.' + String(kopecks % 100).padStart(2, '0');
}
// How long the site takes to answer the account page's XHR: 50..150 ms, fixed per account.
export function detailsDelayMs(n) { return 50 + ((n * 37) % 101); }
export const maxAccounts = 999;

// Windows-1251 bytes of a text made of ASCII, Cyrillic letters and a few signs (the program's
// settings files and the operator pages of the benchmark are in that code page).
export function cp1251(text) {
  const out = [];
  for (const ch of text) {
    const c = ch.codePointAt(0);
    if (c < 0x80) out.push(c);
    else if (c >= 0x410 && c <= 0x44f) out.push(c - 0x410 + 0xc0);
    else if (c === 0x401) out.push(0xa8);
    else if (c === 0x451) out.push(0xb8);
    else if (c === 0xa0) out.push(0xa0);
    else if (c === 0x2116) out.push(0xb9);
    else if (c === 0x2026) out.push(0x85);
    else throw new Error('no Windows-1251 form for U+' + c.toString(16));
  }
  return Buffer.from(out);
}
