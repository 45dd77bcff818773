// Drives `vostrel-cli serve` with the official MCP TypeScript client, whose
// own schema validation checks every reply.
//   node interop.mjs /path/to/vostrel-cli
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

import { sandboxEnv } from "../sandbox_env.mjs";

const cli = process.argv[2];
if (!cli) {
  console.error("usage: node interop.mjs <vostrel-cli>");
  process.exit(2);
}

const dir = mkdtempSync(join(tmpdir(), "vostrel-interop-"));
const env = sandboxEnv(dir);
const root = join(dir, "proj");
const taskFiles = () => readdirSync(join(root, "tasks")).sort();
const textOf = (result) => {
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, "text");
  return result.content[0].text;
};

let client;
try {
  execFileSync(cli, ["init", root, "--name", "Interop", "--starter", "sample"], { env, stdio: "pipe" });

  client = new Client({ name: "interop-test", version: "1.0.0" });
  const transport = new StdioClientTransport({ command: cli, args: ["--project", root, "serve"], env, stderr: "inherit" });
  await client.connect(transport);
  assert.equal(client.getServerVersion()?.name, "vostrel");

  await client.ping();

  const { tools } = await client.listTools();
  const names = tools.map((t) => t.name);
  assert.deepEqual(names, [...names].sort());
  for (const name of ["search", "task.create", "task.read"]) assert.ok(names.includes(name), `tool ${name} listed`);
  for (const tool of tools) assert.equal(tool.inputSchema.type, "object", `${tool.name} takes an object`);
  const createTool = tools.find((t) => t.name === "task.create");
  assert.deepEqual(createTool.inputSchema.properties.preview, { type: "boolean" });
  assert.deepEqual(createTool.inputSchema.properties.idempotency_key, { type: "string" });

  const { prompts } = await client.listPrompts();
  assert.equal(prompts.length, 6);
  const plan = await client.getPrompt({ name: "draft-sprint-plan", arguments: { goal: "Launch" } });
  assert.match(plan.messages[0].content.text, /the goal "Launch" as the query/);

  const { resources } = await client.listResources();
  assert.ok(resources.length > 0, "the sample project lists resources");
  const { resourceTemplates } = await client.listResourceTemplates();
  assert.equal(resourceTemplates.length, 2);

  const before = taskFiles();
  const preview = await client.callTool({ name: "task.create", arguments: { title: "Interop preview", preview: true } });
  assert.equal(preview.isError, false, textOf(preview));
  assert.equal(JSON.parse(textOf(preview)).kind, "preview");
  assert.deepEqual(taskFiles(), before, "a preview writes nothing");

  const guessed = await client.callTool({ name: "task.create", arguments: { title: "Interop guess", preview: "true" } });
  assert.equal(guessed.isError, true);
  assert.equal(textOf(guessed), "invalid argument `preview`: expected a boolean");
  assert.deepEqual(taskFiles(), before, "a refused call writes nothing");

  const created = await client.callTool({ name: "task.create", arguments: { title: "Interop task" } });
  assert.equal(created.isError, false, textOf(created));
  const made = JSON.parse(textOf(created));
  assert.equal(made.kind, "mutating");
  assert.equal(taskFiles().length, before.length + 1);

  const read = await client.callTool({ name: "task.read", arguments: { id: made.output.id } });
  assert.equal(read.isError, false, textOf(read));
  assert.equal(JSON.parse(textOf(read)).output.metadata.title, "Interop task");

  const failed = await client.callTool({ name: "task.read", arguments: { id: "T-999" } });
  assert.equal(failed.isError, true);
  assert.match(textOf(failed), /^operation `task\.read` failed: \{"code":"FS",/);

  const taskUri = resources.find((r) => r.uri.includes("/tasks/")).uri;
  const contents = await client.readResource({ uri: taskUri });
  assert.equal(contents.contents.length, 1);
  assert.equal(contents.contents[0].uri, taskUri);
  assert.equal(contents.contents[0].mimeType, "text/markdown");
  assert.equal(typeof contents.contents[0].text, "string");

  await assert.rejects(client.readResource({ uri: "file:///etc/passwd" }), /-32602/);

  console.log(`interop ok: ${tools.length} tools, ${prompts.length} prompts, ${resources.length} resources`);
} finally {
  await client?.close();
  rmSync(dir, { recursive: true, force: true });
}
