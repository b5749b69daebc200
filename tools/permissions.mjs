// Resolves the windows' permission sets (config/capabilities) against the components' permission
// manifests (config/permissions) into the tables the host decides requests by.
import fs from 'node:fs';
import path from 'node:path';

const hyphen = (command) => command.replaceAll('_', '-');

function readJsonFiles(dir) {
  if (!fs.existsSync(dir)) return [];
  return fs.readdirSync(dir).filter((f) => f.endsWith('.json')).sort()
    .map((f) => ({ file: f, data: JSON.parse(fs.readFileSync(path.join(dir, f), 'utf8')) }));
}

function loadManifests(dir) {
  const manifests = new Map();
  for (const { file, data } of readJsonFiles(dir)) {
    if (manifests.has(data.identifier)) throw new Error(`${file}: manifest ${data.identifier} given twice`);
    const permissions = new Map();
    // Every command has an allow and a deny permission of its own.
    for (const command of data.commands ?? []) {
      permissions.set(`allow-${hyphen(command)}`, { commands: { allow: [command], deny: [] } });
      permissions.set(`deny-${hyphen(command)}`, { commands: { allow: [], deny: [command] } });
    }
    for (const p of data.permissions ?? []) {
      permissions.set(p.identifier, {
        commands: { allow: p.commands?.allow ?? [], deny: p.commands?.deny ?? [] },
        scope: p.scope,
      });
      for (const c of [...(p.commands?.allow ?? []), ...(p.commands?.deny ?? [])])
        if (!data.commands.includes(c)) throw new Error(`${file}: ${p.identifier} names unknown command ${c}`);
    }
    const sets = new Map((data.sets ?? []).map((s) => [s.identifier, s.permissions]));
    manifests.set(data.identifier, { component: data.component, permissions, sets });
  }
  return manifests;
}

// "core:window:allow-set-focus" -> manifest "core:window", name "allow-set-focus".
function splitIdentifier(id) {
  const at = id.lastIndexOf(':');
  if (at <= 0) throw new Error(`permission identifier without a component: ${id}`);
  return [id.slice(0, at), id.slice(at + 1)];
}

// Expands an identifier into [{manifest, name, permission}], sets recursively.
function expand(manifests, id, seen = new Set()) {
  if (seen.has(id)) throw new Error(`permission set ${id} contains itself`);
  const [owner, name] = splitIdentifier(id);
  const manifest = manifests.get(owner);
  if (!manifest) throw new Error(`unknown component in ${id}`);
  if (manifest.permissions.has(name)) return [{ manifest, name, permission: manifest.permissions.get(name) }];
  const set = manifest.sets.get(name);
  if (!set) throw new Error(`unknown permission ${id}`);
  const inner = new Set(seen).add(id);
  return set.flatMap((member) => expand(manifests, member.includes(':') ? member : `${owner}:${member}`, inner));
}

const LABEL_PATTERN = /^[A-Za-z0-9_*?-]+$/;

export function resolvePermissions(configDir) {
  const manifests = loadManifests(path.join(configDir, 'permissions'));
  const allowed = new Map();
  const denied = new Map();
  const commandScopes = new Map();
  const globalScopes = new Map();
  let nextScope = 1;
  const addGrant = (table, command, grant) => {
    if (!table.has(command)) table.set(command, []);
    table.get(command).push(grant);
  };
  for (const { file, data } of readJsonFiles(path.join(configDir, 'capabilities'))) {
    const windows = data.windows ?? [];
    const webviews = data.webviews ?? [];
    for (const label of [...windows, ...webviews])
      if (!LABEL_PATTERN.test(label)) throw new Error(`${file}: label pattern ${label} does not parse`);
    if (data.remote) throw new Error(`${file}: remote origins are not granted by this program`);
    for (const entry of data.permissions) {
      const id = typeof entry === 'string' ? entry : entry.identifier;
      const ownScope = typeof entry === 'string' ? null : { allow: entry.allow ?? [], deny: entry.deny ?? [] };
      let scopeId = null;
      if (ownScope) {
        scopeId = nextScope++;
        commandScopes.set(scopeId, ownScope);
      }
      for (const { manifest, permission } of expand(manifests, id)) {
        const prefix = `plugin:${manifest.component}|`;
        const grant = { windows, webviews, scopeId };
        for (const c of permission.commands.allow) addGrant(allowed, prefix + c, grant);
        for (const c of permission.commands.deny) addGrant(denied, prefix + c, grant);
        if (permission.scope && permission.commands.allow.length === 0 && permission.commands.deny.length === 0) {
          const global = globalScopes.get(manifest.component) ?? { allow: [], deny: [] };
          const key = (v) => JSON.stringify(v);
          for (const v of permission.scope.allow ?? []) if (!global.allow.some((g) => key(g) === key(v))) global.allow.push(v);
          for (const v of permission.scope.deny ?? []) if (!global.deny.some((g) => key(g) === key(v))) global.deny.push(v);
          globalScopes.set(manifest.component, global);
        }
      }
    }
  }
  const byName = (a, b) => (Buffer.compare(Buffer.from(a[0]), Buffer.from(b[0])));
  return {
    allowed: [...allowed].sort(byName),
    denied: [...denied].sort(byName),
    commandScopes: [...commandScopes].sort((a, b) => a[0] - b[0]),
    globalScopes: [...globalScopes].sort(byName),
  };
}

const cxx = (s) => JSON.stringify(s);
const jsonLiteral = (v) => `fw::Json::parse(R"JSON(${JSON.stringify(v)})JSON")`;

function grantCode(g) {
  const list = (xs) => `{ ${xs.map(cxx).join(', ')} }`;
  const scope = g.scopeId === null ? 'std::nullopt' : `uint64_t(${g.scopeId})`;
  return `grant(${list(g.windows)}, ${list(g.webviews)}, ${scope})`;
}

function scopeCode(s) {
  return `fw::ScopeSet { { ${s.allow.map(jsonLiteral).join(', ')} }, { ${s.deny.map(jsonLiteral).join(', ')} } }`;
}

// The body of permission_tables() in C++.
export function permissionTablesCode(configDir) {
  const t = resolvePermissions(configDir);
  const lines = [
    'fw::PermissionTables permission_tables()',
    '{',
    '    auto grant = [](std::vector<std::string> windows, std::vector<std::string> webviews, std::optional<uint64_t> scope) {',
    '        return fw::CommandGrant { std::move(windows), std::move(webviews), fw::OriginRule {}, scope };',
    '    };',
    '    fw::PermissionTables t;',
  ];
  for (const [name, grants] of t.allowed)
    lines.push(`    t.allowed_commands[${cxx(name)}] = { ${grants.map(grantCode).join(', ')} };`);
  for (const [name, grants] of t.denied)
    lines.push(`    t.denied_commands[${cxx(name)}] = { ${grants.map(grantCode).join(', ')} };`);
  for (const [id, scope] of t.commandScopes) lines.push(`    t.command_scopes[${id}] = ${scopeCode(scope)};`);
  for (const [name, scope] of t.globalScopes) lines.push(`    t.global_scopes[${cxx(name)}] = ${scopeCode(scope)};`);
  lines.push('    return t;', '}');
  return lines.join('\n');
}
