// Writes json_numbers.txt: one double per line as its 16 hex digits of IEEE-754 bits, a blank,
// and the text a JavaScript engine's JSON.stringify gives for it. The JSON writer's number test
// reads the file, so the test needs no JavaScript engine; rerun this after changing the cases:
//   node tests/unit/data/gen_json_numbers.js > tests/unit/data/json_numbers.txt
'use strict';

const view = new DataView(new ArrayBuffer(8));
const toBits = (x) => { view.setFloat64(0, x); return view.getBigUint64(0); };
const fromBits = (b) => { view.setBigUint64(0, BigInt.asUintN(64, b)); return view.getFloat64(0); };

// Fixed-seed xorshift64* so the file is the same on every run.
let state = 0x9E3779B97F4A7C15n;
function next64() {
  state ^= state >> 12n; state ^= BigInt.asUintN(64, state << 25n); state ^= state >> 27n;
  return BigInt.asUintN(64, state * 0x2545F4914F6CDD1Dn);
}
const nextUnit = () => Number(next64() >> 11n) / 2 ** 53;

const seen = new Set();
const values = [];
function add(x) {
  for (const v of [x, -x]) {
    const b = toBits(v);
    if (!seen.has(b)) { seen.add(b); values.push(v); }
  }
}
// A value and its neighbouring doubles on both sides.
function addAround(x) {
  const b = toBits(x);
  for (const d of [-1n, 0n, 1n]) add(fromBits(b + d));
}

// Zero, the extremes, the subnormals and the non-finite values (written as null).
[0, Number.MIN_VALUE, 2 * Number.MIN_VALUE, 2.2250738585072014e-308, Number.MAX_VALUE,
 Infinity, NaN, 0.1, 0.2, 0.3, 0.1 + 0.2, 1 / 3, 2 / 3, Math.PI, Math.E, 2.5, 1.5e300, 123456789.125]
  .forEach(add);
// Powers of ten and their neighbours, with the plain/exponent switches at 1e-6 and 1e21.
for (let e = -325; e <= 309; e++) addAround(Number(`1e${e}`));
for (const x of [9.999999999999999e-7, 9.5e-7, 1.5e-6, 9.999999999999999e20, 9.99e20, 1.5e21,
                 123e-9, 1234567e-12, 5e-7, 4.4e-6]) addAround(x);
// Integers: powers of two up to 2^70 with neighbours, and random integers past 2^53.
for (let k = 0; k <= 70; k++) addAround(2 ** k);
for (let k = 0; k <= 9; k++) add(2 ** 53 + k);
for (let i = 0; i < 300; i++) add(Math.floor(nextUnit() * 2 ** 53));
for (let i = 0; i < 300; i++) add(Number(next64() >> BigInt(i % 40)));
for (let i = 0; i < 200; i++) add(Math.floor(nextUnit() * 1e25));
// Decimal-looking values with few digits.
for (let i = 0; i < 300; i++) add(Math.round(nextUnit() * 1e6) / 10 ** (i % 12));
// Random bit patterns over the whole range.
for (let i = 0; i < 3000; i++) add(fromBits(next64()));

const lines = values.map((v) => toBits(v).toString(16).padStart(16, '0') + ' ' + JSON.stringify(v));
process.stdout.write(lines.join('\n') + '\n');
