import '../styles/styles.css';
import './menubar.css';
import { render } from 'preact';
import { blockContextMenu } from '../services/host/bridge';
import { MenuBarPanel } from './mb';

blockContextMenu();
const root = document.getElementById('root');
if (root) render(<MenuBarPanel />, root);
