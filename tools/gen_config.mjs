// Turns config/lumivane.conf.json, config/icons/32x32.png, the notification-area icon and the permission
// sets into C++ constants.
// Usage: node gen_config.mjs <config dir> <output .cpp> [version]
// The version argument builds the same program under another version (the update tests' newer build).
import fs from 'node:fs';
import path from 'node:path';
import { decodePng } from './png.mjs';
import { permissionTablesCode } from './permissions.mjs';
import { configuredPolicy } from './web_policy.mjs';

const [configDir, outFile, versionOverride] = process.argv.slice(2);
const conf = JSON.parse(fs.readFileSync(path.join(configDir, 'lumivane.conf.json'), 'utf8'));
if (versionOverride) conf.version = versionOverride;

const str = (s) => JSON.stringify(String(s)); // JSON string escapes are valid C++ for our texts
const cxxString = (s) => `std::string(${JSON.stringify(s).replace(/\\u([0-9a-fA-F]{4})/g, '\\u$1')})`;

const OPTION_FIELDS = {
  label: ['label', 'text'], url: ['url', 'text'], title: ['title', 'text'],
  width: ['width', 'number'], height: ['height', 'number'],
  minWidth: ['min_width', 'number'], minHeight: ['min_height', 'number'],
  maxWidth: ['max_width', 'number'], maxHeight: ['max_height', 'number'],
  x: ['x', 'number'], y: ['y', 'number'], center: ['center', 'bool'],
  create: ['create', 'bool'], visible: ['visible', 'bool'], focus: ['focus', 'bool'],
  focusable: ['focusable', 'bool'], resizable: ['resizable', 'bool'], maximizable: ['maximizable', 'bool'],
  minimizable: ['minimizable', 'bool'], closable: ['closable', 'bool'], decorations: ['decorations', 'bool'],
  shadow: ['shadow', 'bool'], dragDropEnabled: ['drag_drop_enabled', 'bool'], fullscreen: ['fullscreen', 'bool'],
  maximized: ['maximized', 'bool'], transparent: ['transparent', 'bool'], alwaysOnTop: ['always_on_top', 'bool'],
  alwaysOnBottom: ['always_on_bottom', 'bool'], skipTaskbar: ['skip_taskbar', 'bool'],
  visibleOnAllWorkspaces: ['visible_on_all_workspaces', 'bool'], contentProtected: ['content_protected', 'bool'],
  incognito: ['incognito', 'bool'], zoomHotkeysEnabled: ['zoom_hotkeys_enabled', 'bool'],
  useHttpsScheme: ['use_https_scheme', 'bool'],
};
const THROTTLING = { disabled: 'Disabled', suspend: 'Suspend', throttle: 'Throttle' };

function windowCode(w) {
  const lines = ['    {', '        fw::WindowOptions w;'];
  for (const [key, value] of Object.entries(w)) {
    if (key === 'backgroundThrottling') {
      if (!THROTTLING[value]) throw new Error(`unknown backgroundThrottling ${value}`);
      lines.push(`        w.background_throttling = fw::BackgroundThrottling::${THROTTLING[value]};`);
      continue;
    }
    const field = OPTION_FIELDS[key];
    if (!field) throw new Error(`unknown window option ${key}`);
    const [name, kind] = field;
    if (kind === 'text') lines.push(`        w.${name} = ${str(value)};`);
    else if (kind === 'number') lines.push(`        w.${name} = ${Number(value).toFixed(1)};`);
    else lines.push(`        w.${name} = ${value ? 'true' : 'false'};`);
  }
  lines.push('        c.windows.push_back(std::move(w));', '    }');
  return lines.join('\n');
}

// The host parses the development URL when it builds its context; a bad one stops the build here.
const devUrl = new URL(conf.build.devUrl);
if (devUrl.protocol !== 'http:' && devUrl.protocol !== 'https:') throw new Error(`devUrl is not http: ${conf.build.devUrl}`);

const csp = configuredPolicy(conf);
const icon = decodePng(fs.readFileSync(path.join(configDir, 'icons', '32x32.png')));
if (icon.width !== 32 || icon.height !== 32) throw new Error('the default window icon must be 32 x 32');
// Kept as PNG bytes: the program decodes it each time it makes the icon.
const trayPng = fs.readFileSync(path.join(configDir, 'icons', 'tray-32x32.png'));
const trayIcon = decodePng(trayPng);
if (trayIcon.width !== 32 || trayIcon.height !== 32) throw new Error('the notification-area icon must be 32 x 32');

const pluginCode = Object.entries(conf.plugins)
  .map(([name, value]) => `    c.plugins.emplace_back(${str(name)}, fw::Json::parse(R"JSON(${JSON.stringify(value)})JSON"));`)
  .join('\n');

const out = `// Generated from config/ by tools/gen_config.mjs. Do not edit.
#include "program/generated_config.h"

namespace lumivane::generated {

fw::Config config()
{
    fw::Config c;
    c.product_name = ${str(conf.productName)};
    c.version = ${str(conf.version)};
    c.identifier = ${str(conf.identifier)};
${conf.app.windows.map(windowCode).join('\n')}
    c.content_security_policy = ${str(csp)};
    c.freeze_prototype = ${conf.app.security.freezePrototype ? 'true' : 'false'};
    c.dev_url_text = ${str(conf.build.devUrl)};
    c.frontend_dist = ${str(conf.build.frontendDist)};
${conf.bundle.icon.map((i) => `    c.icons.push_back(${str(i)});`).join('\n')}
${pluginCode}
    return c;
}

PackageTexts package_texts()
{
    return PackageTexts {
        ${cxxString(conf.package.name)},
        ${str(conf.version)},
        ${cxxString(conf.package.authors)},
        ${cxxString(conf.package.description)},
        ${cxxString(conf.package.packageName)},
    };
}

static const uint8_t DEFAULT_ICON_RGBA[] = {
${Array.from(icon.rgba).map(String).join(',').replace(/(([^,]*,){24})/g, '$1\n')}
};

fw::Image default_window_icon()
{
    return fw::Image { 32, 32, std::vector<uint8_t>(std::begin(DEFAULT_ICON_RGBA), std::end(DEFAULT_ICON_RGBA)) };
}

static const uint8_t TRAY_ICON_PNG[] = {
${Array.from(trayPng).map(String).join(',').replace(/(([^,]*,){24})/g, '$1\n')}
};

std::span<uint8_t const> tray_icon_png()
{
    return TRAY_ICON_PNG;
}

${permissionTablesCode(configDir)}

}
`;
fs.mkdirSync(path.dirname(outFile), { recursive: true });
fs.writeFileSync(outFile, out);
