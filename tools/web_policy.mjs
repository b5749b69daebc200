// The content security policy of the web application's pages, shared by the program's build (which
// embeds the configured policy and the script hashes) and the website's server (which sends the same
// policy from a web origin).
import crypto from 'node:crypto';

/** The configured policy as one header value: directives joined with "; ". */
export function configuredPolicy(conf) {
  return conf.app.security.csp.map((d) => d.join(' ')).join('; ');
}

/** The hash source of one script file, as the pages' policy lists it. */
export function scriptHashSource(bytes) {
  return `'sha256-${crypto.createHash('sha256').update(bytes).digest('base64')}'`;
}

// Sources that only the program's own window can reach: the host's command channel.
const HOST_ONLY_SOURCES = new Set(['ipc:', 'http://ipc.localhost']);

/**
 * The policy of a page served from a web origin: the configured directives without the host's command
 * channel, with script-src extended by 'self' and the script hashes, as the program does for its pages.
 */
export function websitePolicy(conf, scriptHashes) {
  const directives = conf.app.security.csp.map(([name, ...sources]) => ({
    name,
    sources: sources.filter((s) => !HOST_ONLY_SOURCES.has(s)),
  }));
  if (scriptHashes.length > 0) {
    let scripts = directives.find((d) => d.name === 'script-src');
    if (!scripts) {
      scripts = { name: 'script-src', sources: [] };
      directives.push(scripts);
    }
    if (!scripts.sources.includes("'self'")) scripts.sources.push("'self'");
    scripts.sources.push(...scriptHashes);
  }
  return directives.map((d) => [d.name, ...d.sources].join(' ')).join('; ');
}
