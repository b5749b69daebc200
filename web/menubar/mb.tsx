/** The panel's card; it stays empty until the main window sends its first feed. */
export function MenuBarPanel() {
  return <div class="mb" />;
}
