#!/usr/bin/env node
// Usage: check-contract-fields.mjs SAMPLES.json CONTRACT.ts...
// SAMPLES holds one record of each kind the core sends, keyed by the name of its type in one of the
// CONTRACT files (the page's typed contract). Fails, naming each field, when the two disagree: a key the
// core sends that the type lacks, or a field the type requires that the core never sends. Records inside
// records (objects, arrays of them) are compared the same way. The types are read with the TypeScript
// compiler itself.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const ts = createRequire(join(here, "..", "ui", "package.json"))("typescript");

const [samplesPath, ...contractPaths] = process.argv.slice(2);
if (!samplesPath || contractPaths.length === 0) {
    console.error("usage: check-contract-fields.mjs SAMPLES.json CONTRACT.ts...");
    process.exit(2);
}
const samples = JSON.parse(readFileSync(samplesPath, "utf8"));
const files = contractPaths.map((path) => resolve(path));
const program = ts.createProgram(files, { strict: true, noEmit: true });
const checker = program.getTypeChecker();
const exported = new Map(
    files.flatMap((file) =>
        checker.getExportsOfModule(checker.getSymbolAtLocation(program.getSourceFile(file))).map((s) => [s.name, s]),
    ),
);

const isRecord = (value) => value !== null && typeof value === "object" && !Array.isArray(value);

// The object type a value of `type` would be checked against: nullable and undefined parts dropped, the
// element type of an array; none for primitives, unions of several objects and open maps.
function recordType(type) {
    const solid = checker.getNonNullableType(type);
    if (solid.isUnion() || solid.getStringIndexType()) return null;
    return solid.getProperties().length > 0 && !(solid.flags & ts.TypeFlags.StringLike) ? solid : null;
}

function compare(path, value, type, problems) {
    const fields = new Map(type.getProperties().map((p) => [p.name, p]));
    for (const key of Object.keys(value))
        if (!fields.has(key)) problems.push(`${path}.${key}: sent by the core, not in the page's type`);
    for (const [name, field] of fields) {
        const optional = (field.flags & ts.SymbolFlags.Optional) !== 0;
        if (!(name in value)) {
            if (!optional) problems.push(`${path}.${name}: in the page's type, never sent by the core`);
            continue;
        }
        const fieldType = checker.getTypeOfSymbol(field);
        const inner = value[name];
        const element = checker.getNonNullableType(fieldType).getNumberIndexType();
        if (Array.isArray(inner) && element && isRecord(inner[0])) {
            const elementRecord = recordType(element);
            if (elementRecord) compare(`${path}.${name}[]`, inner[0], elementRecord, problems);
        } else if (isRecord(inner)) {
            const record = recordType(fieldType);
            if (record) compare(`${path}.${name}`, inner, record, problems);
        }
    }
}

const problems = [];
for (const [name, sample] of Object.entries(samples)) {
    const symbol = exported.get(name);
    if (!symbol) {
        problems.push(`${name}: the core sends it, the contract has no type of that name`);
        continue;
    }
    compare(name, sample, checker.getDeclaredTypeOfSymbol(symbol), problems);
}
if (problems.length > 0) {
    console.error(`The page's contract and the core's records differ:\n  ${problems.join("\n  ")}`);
    process.exit(1);
}
console.log(`${Object.keys(samples).length} record types: the page and the core name the same fields`);
