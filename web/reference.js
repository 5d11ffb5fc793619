// The reference in the scheme chosen in the playground, light or dark, if
// one was; else in the system's. Run before the page is drawn.
'use strict';
try {
  const theme = localStorage.getItem('vesk-theme');
  if (theme === 'light' || theme === 'dark') {
    document.documentElement.dataset.theme = theme;
  }
} catch {
  // no storage: the system's scheme
}
