// The confirmation and the alert of the browser's own pages, drawn in the page itself.
//
// The shell answers every script dialog at once (confirm gives Cancel), because the engine's own dialog would
// hold up the whole program while it is up. The program's pages ask with TarvoDialog instead: a box over the
// page that waits only for its own page, answered with OK or Cancel (Escape), in the interface's language.
//   TarvoDialog.bekreft(tekst) -> Promise<boolean>  (true for OK)
//   TarvoDialog.varsle(tekst)  -> Promise<void>     (once the user has seen it)
(function () {
  'use strict';

  const STIL = `
    dialog.tarvo-dialog {
      min-width: 320px;
      max-width: min(480px, 90vw);
      padding: 20px 22px 16px;
      border: 1px solid #3a3f63;
      border-radius: 10px;
      background: #242842;
      color: #e4e6f0;
      font: 14px "Segoe UI", system-ui, -apple-system, "Noto Sans", sans-serif;
      box-shadow: 0 12px 40px rgba(0, 0, 0, 0.5);
    }
    dialog.tarvo-dialog::backdrop { background: rgba(10, 12, 24, 0.55); }
    dialog.tarvo-dialog .tarvo-dialog-tekst { margin: 0 0 18px; white-space: pre-wrap; overflow-wrap: anywhere; }
    dialog.tarvo-dialog .tarvo-dialog-knapper { display: flex; justify-content: flex-end; gap: 10px; }
    dialog.tarvo-dialog button {
      min-width: 84px;
      padding: 7px 16px;
      border: 1px solid #3a3f63;
      border-radius: 8px;
      background: #2e3354;
      color: #e4e6f0;
      font: inherit;
      cursor: pointer;
    }
    dialog.tarvo-dialog button:focus-visible { outline: 2px solid #8fb4ff; outline-offset: 2px; }
    dialog.tarvo-dialog button.tarvo-dialog-ok { border-color: #5b8def; background: #5b8def; color: #fff; }
  `;

  function t(tekster) {
    const i18n = window.TarvoI18n;
    return i18n ? i18n.t(tekster) : tekster.en;
  }

  // The page's policy admits styles by nonce only: the box's style takes the nonce of the page's own.
  let stilLagt = false;
  function leggTilStil() {
    if (stilLagt) return;
    const egen = document.querySelector('style');
    const s = document.createElement('style');
    if (egen && egen.nonce) s.nonce = egen.nonce;
    s.textContent = STIL;
    document.head.appendChild(s);
    stilLagt = true;
  }

  // One box at a time: a second question waits until the first is answered.
  let koe = Promise.resolve();

  function vis(tekst, medAvbryt) {
    const svar = koe.then(() => new Promise((ferdig) => {
      leggTilStil();
      const boks = document.createElement('dialog');
      boks.className = 'tarvo-dialog';
      const p = document.createElement('p');
      p.className = 'tarvo-dialog-tekst';
      p.textContent = String(tekst);
      const knapper = document.createElement('div');
      knapper.className = 'tarvo-dialog-knapper';
      const ok = document.createElement('button');
      ok.type = 'button';
      ok.className = 'tarvo-dialog-ok';
      ok.textContent = 'OK';
      let avbryt = null;
      if (medAvbryt) {
        avbryt = document.createElement('button');
        avbryt.type = 'button';
        avbryt.className = 'tarvo-dialog-avbryt';
        avbryt.textContent = t({ en: 'Cancel', no: 'Avbryt' });
        knapper.append(avbryt);
      }
      knapper.append(ok);
      boks.append(p, knapper);
      document.body.appendChild(boks);

      let svart = false;
      const lukk = (verdi) => {
        if (svart) return;
        svart = true;
        if (boks.open) boks.close();
        boks.remove();
        ferdig(verdi);
      };
      ok.addEventListener('click', () => lukk(true));
      if (avbryt) avbryt.addEventListener('click', () => lukk(false));
      // Escape: Cancel (for an alert: seen).
      boks.addEventListener('cancel', (e) => {
        e.preventDefault();
        lukk(!medAvbryt);
      });
      boks.showModal();
      ok.focus();
    }));
    koe = svar.then(() => {}, () => {});
    return svar;
  }

  window.TarvoDialog = Object.freeze({
    bekreft: (tekst) => vis(tekst, true),
    varsle: (tekst) => vis(tekst, false).then(() => undefined),
  });
})();
