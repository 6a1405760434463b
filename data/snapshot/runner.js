/*
 * The snapshot runner: a function expression called at once. It reads a deep clone of the document (the
 * article finder changes what it reads; the live page is left alone) and answers one JSON text:
 *   {"ok": true, "tittel", "byline", "markdown", "lengde"[, "kuttetFra"]}   or   {"ok": false, "feil"}
 * "lengde" counts UTF-16 code units. Markdown of more than 1 MiB (UTF-8) is cut at its last paragraph break
 * before that size, and "kuttetFra" gives the length it had, in bytes. Failures: "lib mangler", "ikke artikkel", "for lite innhold", or the
 * text of an exception.
 */
(function () {
  var MIN_LENGDE = 200; // shortest Markdown worth storing, in UTF-16 code units
  var MIN_BREDDE = 300; // narrowest natural width of an image taken by the rescue
  var MAKS_REDDET = 12; // most images the rescue puts in front of the article
  var MAKS_BYTES = 1048576; // most Markdown stored, in bytes of UTF-8

  // Markdown longer than MAKS_BYTES in UTF-8, cut at its last paragraph break before that size (at the last
  // whole character before it when there is no break); null when it fits. Done here, so a huge page never
  // sends the program more than it keeps.
  function kappet(markdown) {
    if (markdown.length * 3 <= MAKS_BYTES) return null;
    var bytes = new TextEncoder().encode(markdown);
    if (bytes.length <= MAKS_BYTES) return null;
    var slutt = -1;
    for (var k = MAKS_BYTES - 1; k > 0; k--) {
      if (bytes[k] === 10 && bytes[k - 1] === 10) {
        slutt = k - 1;
        break;
      }
    }
    if (slutt <= 0) {
      slutt = MAKS_BYTES;
      while (slutt > 0 && (bytes[slutt] & 0xc0) === 0x80) slutt--;
    }
    return { markdown: new TextDecoder().decode(bytes.subarray(0, slutt)).trim(), bytes: bytes.length };
  }

  function erNettadresse(tekst) {
    return typeof tekst === 'string' && (tekst.indexOf('http:') === 0 || tekst.indexOf('https:') === 0);
  }

  // The widest candidate of a source set; among equal widths the later one. A candidate's width is the
  // integer value of its second word, 0 when missing or not a number.
  function storsteFraSrcset(srcset) {
    var bredde = -1;
    var adresse = '';
    String(srcset).split(',').forEach(function (del) {
      var ord = del.trim().split(/\s+/);
      if (!ord[0]) return;
      var b = parseInt(ord[1], 10);
      if (isNaN(b)) b = 0;
      if (b >= bredde) {
        bredde = b;
        adresse = ord[0];
      }
    });
    return adresse;
  }

  // An address of the page's own, without a user name and password. A page opened with them in its address
  // has its relative links and pictures resolved against that address, credentials and all; what is stored
  // of the page must not keep them. Any other address is left exactly as it is written.
  function utenBrukerinfo(adresse) {
    var u;
    try {
      u = new URL(adresse, document.baseURI);
    } catch (e) {
      return adresse;
    }
    if (!u.username && !u.password) return adresse;
    u.username = '';
    u.password = '';
    return u.href;
  }

  // The article's links and pictures (the addresses the Markdown keeps) without user names and passwords,
  // read in a document that loads and runs nothing.
  function utenBrukerinfoIHtml(html) {
    var dok = new DOMParser().parseFromString(html, 'text/html');
    var endret = false;
    ['href', 'src'].forEach(function (navn) {
      var elementer = dok.querySelectorAll('[' + navn + ']');
      for (var i = 0; i < elementer.length; i++) {
        var verdi = elementer[i].getAttribute(navn);
        var ren = utenBrukerinfo(verdi);
        if (ren !== verdi) {
          elementer[i].setAttribute(navn, ren);
          endret = true;
        }
      }
    });
    return endret ? dok.body.innerHTML : html;
  }

  function attributt(tekst) {
    return String(tekst)
      .replace(/&/g, '&amp;')
      .replace(/"/g, '&quot;')
      .replace(/</g, '&lt;')
      .replace(/>/g, '&gt;');
  }

  if (typeof Readability !== 'function' || typeof TurndownService !== 'function') {
    return JSON.stringify({ ok: false, feil: 'lib mangler' });
  }
  try {
    var klon = document.cloneNode(true);

    // Image repair: lazy images carry their address in a source set or a data attribute; the live image
    // (same index in document order) knows what it actually shows.
    try {
      var levende = document.getElementsByTagName('img');
      var kopier = klon.getElementsByTagName('img');
      for (var i = 0; i < kopier.length; i++) {
        var kopi = kopier[i];
        var live = levende[i];
        var funnet = live ? live.currentSrc || '' : '';
        if (!funnet || funnet.indexOf('data:') === 0) {
          var sett =
            kopi.getAttribute('data-srcset') || kopi.getAttribute('srcset') || (live && live.getAttribute('srcset'));
          funnet =
            (sett && storsteFraSrcset(sett)) ||
            kopi.getAttribute('data-src') ||
            kopi.getAttribute('data-original') ||
            kopi.getAttribute('data-lazy-src') ||
            funnet;
        }
        if (funnet && funnet.indexOf('data:') !== 0) kopi.setAttribute('src', funnet);
      }
    } catch (e) {}

    var artikkel = new Readability(klon).parse();
    if (!artikkel || !artikkel.content) return JSON.stringify({ ok: false, feil: 'ikke artikkel' });

    // Image rescue: an article the finder left without pictures gets the page's large ones in front.
    var innhold = artikkel.content;
    if (!/<img/i.test(innhold)) {
      var adresser = [];
      var sett_for = {};
      var bilder = document.getElementsByTagName('img');
      for (var j = 0; j < bilder.length; j++) {
        var bilde = bilder[j];
        if (bilde.closest('header, nav, footer, aside')) continue;
        var adresse = bilde.currentSrc || bilde.getAttribute('src') || '';
        if (adresse.indexOf('data:') === 0 || !erNettadresse(adresse)) {
          var kilder = bilde.getAttribute('srcset') || bilde.getAttribute('data-srcset');
          if (kilder) adresse = storsteFraSrcset(kilder);
        }
        if (!erNettadresse(adresse)) continue;
        var bredde = bilde.naturalWidth || parseInt(bilde.getAttribute('width'), 10) || 0;
        if (bredde > 0 && bredde < MIN_BREDDE) continue;
        if (Object.prototype.hasOwnProperty.call(sett_for, adresse)) continue;
        sett_for[adresse] = true;
        adresser.push(adresse);
      }
      if (adresser.length === 0) {
        var meta =
          document.querySelector('meta[property="og:image"]') || document.querySelector('meta[name="twitter:image"]');
        var innhold_meta = meta ? meta.getAttribute('content') : null;
        if (erNettadresse(innhold_meta)) adresser.push(innhold_meta);
      }
      var foran = '';
      adresser.slice(0, MAKS_REDDET).forEach(function (a) {
        foran += '<p><img src="' + attributt(a) + '" alt=""></p>';
      });
      innhold = foran + innhold;
    }

    innhold = utenBrukerinfoIHtml(innhold);
    var turndown = new TurndownService({ headingStyle: 'atx', codeBlockStyle: 'fenced', bulletListMarker: '-' });
    var markdown = turndown.turndown(innhold).trim();
    var kutt = kappet(markdown);
    if (kutt) markdown = kutt.markdown;
    if (markdown.length < MIN_LENGDE) return JSON.stringify({ ok: false, feil: 'for lite innhold' });
    var svar = {
      ok: true,
      tittel: artikkel.title || document.title || '',
      byline: artikkel.byline || '',
      markdown: markdown,
      lengde: markdown.length
    };
    // A cut article says how long it was (bytes of UTF-8), for the program's log.
    if (kutt) svar.kuttetFra = kutt.bytes;
    return JSON.stringify(svar);
  } catch (e) {
    return JSON.stringify({ ok: false, feil: String(e && e.message ? e.message : e) });
  }
})()
