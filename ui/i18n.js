// The interface language of every page: English ("en", the default) or Norwegian bokmål ("no").
//
// Pages carry both texts themselves: an element holds data-i18n-en / data-i18n-no for its text, and
// data-i18n-{code}-title, -placeholder and -aria for those attributes. Texts a page's script builds are
// objects {en, no} handed to TarvoI18n.t. The language comes from the settings at load and follows the
// "sprak-endret" event afterwards.
(function () {
  'use strict';

  const KODER = ['en', 'no'];
  let aktivt = 'en';
  const lyttere = [];

  function normaliser(kode) {
    return KODER.includes(kode) ? kode : 'en';
  }

  // Elements under (and including) rot that carry the attribute.
  function medAttributt(rot, navn) {
    const funnet = Array.from(rot.querySelectorAll('[' + navn + ']'));
    if (rot.hasAttribute && rot.hasAttribute(navn)) funnet.unshift(rot);
    return funnet;
  }

  function oversettDom(rot) {
    const r = rot || document;
    const basis = 'data-i18n-' + aktivt;
    for (const el of medAttributt(r, basis)) el.textContent = el.getAttribute(basis);
    const attributter = [
      ['-title', 'title'],
      ['-placeholder', 'placeholder'],
      ['-aria', 'aria-label'],
    ];
    for (const [ending, maal] of attributter) {
      const navn = basis + ending;
      for (const el of medAttributt(r, navn)) el.setAttribute(maal, el.getAttribute(navn));
    }
    document.documentElement.lang = aktivt;
  }

  function t(strenger) {
    if (!strenger || typeof strenger !== 'object') return '';
    return strenger[aktivt] || strenger.en || strenger.no || '';
  }

  // The program answers a refused command with a reason in Norwegian. The reasons a user can meet on the
  // pages are known here, each with its English text; a page shows a refusal through TarvoI18n.grunn,
  // which gives it in the interface's language (any other reason as it came).
  const GRUNNER = [
    {
      moenster: /^(\S+) kunne ikke leses ved start \((.*)\), og blir ikke skrevet over før neste start$/s,
      en: (m) => m[1] + ' could not be read at start (' + m[2] + ')' +
        ' and is not written over before the next start',
    },
    { moenster: /^kan ikke finne config-mappa$/, en: () => 'the application folder cannot be found' },
    { moenster: /^ingen URL for fane$/, en: () => 'the tab shows no address' },
    { moenster: /^kan ikke utlede domene$/, en: () => 'the address names no site' },
  ];

  function grunn(tekst) {
    const feil = tekst && typeof tekst === 'object' && typeof tekst.message === 'string';
    const s = String(feil ? tekst.message : tekst);
    if (aktivt === 'no') return s;
    for (const g of GRUNNER) {
      const m = s.match(g.moenster);
      if (m) return g.en(m);
    }
    return s;
  }

  function varsle(kode) {
    for (const fn of lyttere) {
      try {
        fn(kode);
      } catch (e) {
        // One page callback failing must not keep the others from hearing of the change.
      }
    }
  }

  function settSprak(nytt) {
    const kode = normaliser(nytt);
    if (kode === aktivt) return;
    aktivt = kode;
    oversettDom();
    varsle(kode);
  }

  function paaEndring(fn) {
    if (typeof fn === 'function') lyttere.push(fn);
  }

  const api = Object.freeze({
    get aktivt() {
      return aktivt;
    },
    oversettDom,
    settSprak,
    paaEndring,
    t,
    grunn,
  });
  Object.defineProperty(window, 'TarvoI18n', { value: api, writable: false, configurable: false });

  async function start() {
    const shell = window.tarvoShell;
    if (!shell || typeof shell.invoke !== 'function') {
      // Opened outside the browser: English, nothing to follow.
      oversettDom();
      return;
    }
    const foer = aktivt;
    try {
      const inn = await shell.invoke('hent_innstillinger', {});
      aktivt = inn && inn.sprak === 'no' ? 'no' : 'en';
    } catch (e) {
      console.warn('[i18n] kunne ikke hente sprak fra innstillinger:', e);
    }
    oversettDom();
    // Texts a page's script drew while the settings were still being read are in English; when the
    // settings say otherwise, that is a change of language for the page.
    if (aktivt !== foer) varsle(aktivt);
    try {
      await shell.listen('sprak-endret', (e) => settSprak(e.payload));
    } catch (e) {
      // Pages in web-page tabs may not subscribe; they get their language at the next load.
      console.warn('[i18n] kunne ikke lytte på sprak-endret:', e);
    }
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start, { once: true });
  } else {
    start();
  }
})();
