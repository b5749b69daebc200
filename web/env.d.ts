/// <reference types="vite/client" />

// Build-time settings; each has a default in services/config.ts.
interface ImportMetaEnv {
  readonly VITE_LUMIVANE_API_URL?: string;
  readonly VITE_LUMIVANE_WEBSITE_URL?: string;
  readonly VITE_MS_CLIENT_ID?: string;
  readonly VITE_MS_AUTHORITY_URL?: string;
  readonly VITE_MS_GRAPH_URL?: string;
}
