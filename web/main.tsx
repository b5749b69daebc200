import './styles/styles.css';
import { render } from 'preact';
import { blockContextMenu, reportPageReady } from './services/host/bridge';

blockContextMenu();
const root = document.getElementById('root');
if (root) render(<main class="app">Lumivane</main>, root);
reportPageReady();
