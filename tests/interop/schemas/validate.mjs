// Checks the published schema bundle with validators that share no code with
// vostrel: every document is a valid JSON Schema 2020-12 schema whose
// references resolve, openapi.json is a valid OpenAPI 3.1 document whose
// references resolve, and real data validates against the published schemas.
//   node validate.mjs <schema folder> <vostrel-cli>
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import Ajv2020 from "ajv/dist/2020.js";
import addFormats from "ajv-formats";
import { Validator } from "@seriousme/openapi-schema-validator";

import { sandboxEnv } from "../sandbox_env.mjs";

const [folder, cli] = process.argv.slice(2);
if (!folder || !cli) {
  console.error("usage: node validate.mjs <schema folder> <vostrel-cli>");
  process.exit(2);
}

const readJson = (path) => JSON.parse(readFileSync(path, "utf8"));
const jsonFiles = (dir) => readdirSync(dir).filter((name) => name.endsWith(".schema.json")).sort();

// Strict mode: unknown keywords or formats are errors, so the integer
// formats the documents use are declared with what they mean.
const ajv = new Ajv2020({ strict: true, allErrors: true });
addFormats(ajv);
const unsigned = (max) => ({ type: "number", validate: (n) => Number.isInteger(n) && n >= 0 && n <= max });
ajv.addFormat("uint8", unsigned(255));
ajv.addFormat("uint32", unsigned(4294967295));
ajv.addFormat("uint64", unsigned(Number.MAX_SAFE_INTEGER * 2048));
ajv.addFormat("uint", unsigned(Number.MAX_SAFE_INTEGER * 2048));

let checked = 0;
let failed = 0;
const check = (what, fn) => {
  checked += 1;
  try {
    fn();
  } catch (err) {
    failed += 1;
    console.error(`FAIL ${what}: ${err.message}`);
  }
};

// Compiles `schema` (which resolves every reference) after checking it
// against the 2020-12 meta-schema.
const compile = (schema, what) => {
  assert.equal(schema.$schema, "https://json-schema.org/draft/2020-12/schema", `${what}: $schema`);
  assert.ok(ajv.validateSchema(schema), `${what}: ${ajv.errorsText(ajv.errors)}`);
  return ajv.compile(schema);
};
const expectValid = (validate, value, what) => {
  assert.ok(validate(value), `${what}: ${ajv.errorsText(validate.errors)}`);
};

// 1. Every type document and every operation's input and output schema.
const types = {};
for (const file of jsonFiles(join(folder, "types"))) {
  const name = file.replace(/\.schema\.json$/, "");
  check(`types/${file}`, () => {
    const schema = readJson(join(folder, "types", file));
    assert.equal(schema.title, name);
    types[name] = compile(schema, file);
  });
}
const operations = {};
for (const file of jsonFiles(join(folder, "operations"))) {
  check(`operations/${file}`, () => {
    const record = readJson(join(folder, "operations", file));
    assert.deepEqual(Object.keys(record), ["input", "name", "output", "side_effect_class"]);
    assert.equal(file, `${record.name.replaceAll(".", "_")}.schema.json`);
    assert.ok(["readonly", "mutating"].includes(record.side_effect_class));
    operations[record.name] = {
      input: compile(record.input, `${file} input`),
      output: compile(record.output, `${file} output`),
      required: record.input.required ?? [],
    };
  });
}
check("45 type documents", () => assert.equal(Object.keys(types).length, 45));

// 2. The OpenAPI document.
const openapi = readJson(join(folder, "openapi.json"));
{
  const validator = new Validator();
  // The validator resolves references in place: it gets a copy of its own.
  const result = await validator.validate(structuredClone(openapi));
  check("openapi.json is OpenAPI 3.1", () => {
    assert.ok(result.valid, JSON.stringify(result.errors, null, 2));
    assert.equal(validator.version, "3.1");
  });
  check("openapi.json references resolve (validator)", () => validator.resolveRefs());
}
check("openapi.json references resolve (pointers)", () => {
  const unescape = (token) => token.replaceAll("~1", "/").replaceAll("~0", "~");
  const walk = (value) => {
    if (Array.isArray(value)) return value.forEach(walk);
    if (value === null || typeof value !== "object") return;
    assert.ok(!("$schema" in value), "no $schema inside the document");
    for (const [key, member] of Object.entries(value)) {
      if (key !== "$ref") {
        walk(member);
        continue;
      }
      assert.ok(member.startsWith("#/"), member);
      let target = openapi;
      for (const token of member.slice(2).split("/").map(unescape)) {
        assert.ok(target !== undefined && Object.hasOwn(target, token), `${member} does not resolve`);
        target = target[token];
      }
    }
  };
  walk(openapi);
});
check("openapi.json has one POST path per operation", () => {
  assert.equal(Object.keys(openapi.paths).length, Object.keys(operations).length);
  for (const name of Object.keys(operations)) {
    const item = openapi.paths[`/ops/${name.replaceAll(".", "_")}`];
    assert.deepEqual(Object.keys(item), ["post"], name);
    assert.equal(item.post.operationId, name);
  }
});

// 3. Sample inputs: each validates against its operation's input schema
// (tests/schema checks that the operations decode them); an empty input
// fails where the schema requires a field.
const samples = readJson(new URL("samples.json", import.meta.url));
for (const [name, inputs] of Object.entries(samples)) {
  check(`samples of ${name}`, () => {
    const op = operations[name];
    assert.ok(op, `no published operation ${name}`);
    inputs.forEach((input, i) => expectValid(op.input, input, `${name} sample ${i}`));
    if (op.required.length > 0) assert.equal(op.input({}), false, `${name} accepts {}`);
  });
}
const unsampled = Object.keys(operations).filter((name) => !(name in samples));
if (unsampled.length > 0) console.log(`no sample input for: ${unsampled.join(", ")}`);

// 4. Real data: every starter project's project.json and its tasks' front
// matter, as the command line reads them.
const dir = mkdtempSync(join(tmpdir(), "vostrel-schemas-"));
const env = sandboxEnv(dir);
const run = (args) => JSON.parse(execFileSync(cli, [...args, "--json"], { env, encoding: "utf8" }));
try {
  let tasks = 0;
  for (const starter of ["empty", "sample", "personal", "marketing"]) {
    const root = join(dir, starter);
    run(["init", root, "--name", `Starter ${starter}`, "--starter", starter]);
    check(`${starter}: project.json`, () =>
      expectValid(types.ProjectFile, readJson(join(root, "project.json")), `${starter} project.json`));
    for (const row of run(["--project", root, "task", "list"])) {
      check(`${starter}: task ${row.id}`, () => {
        const shown = run(["--project", root, "task", "show", row.id]);
        expectValid(types.TaskMetadata, shown.metadata, `${starter} ${row.id}`);
        expectValid(types.TaskFile, { metadata: shown.metadata, body: shown.body }, `${starter} ${row.id} file`);
      });
      tasks += 1;
    }
  }
  check("starter tasks were found", () => assert.ok(tasks > 0));
} finally {
  rmSync(dir, { recursive: true, force: true });
}

console.log(`${checked - failed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
