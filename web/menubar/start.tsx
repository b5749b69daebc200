import '../styles/styles.css';
import './menubar.css';
import { render } from 'preact';
import { blockContextMenu } from '../services/host/bridge';
import { MenuBarPanel } from './mb';

blockContextMenu();
// Until the first feed brings the main window's theme, the system's scheme.
const dark = typeof matchMedia === 'function' && matchMedia('(prefers-color-scheme: dark)').matches;
document.documentElement.setAttribute('data-theme', dark ? 'dark' : 'light');
const root = document.getElementById('root');
if (root) render(<MenuBarPanel />, root);
