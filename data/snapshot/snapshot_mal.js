/*
 * Tarvonett snapshot script: finds the article of the page in this tab and answers it as Markdown (a JSON
 * text, see runner.js). Evaluated once per capture in a script world of the program's own: the page's
 * scripts share the document with it but not their globals, so what a page does to JSON, Array.prototype or
 * the DOM's prototypes is not seen here.
 *
 * The two libraries are @mozilla/readability 0.6.0 (Apache-2.0) and turndown 7.2.5 (MIT), included
 * unmodified (sources and licences in data/readability/ and data/turndown/ of the Tarvonett sources); the
 * wrapper and the runner are Tarvonett's own.
 *
 * Everything is declared inside one function, so nothing of it becomes a global of the page: the page cannot
 * replace a library between its definition and its use, and a page that offers an AMD or CommonJS loader
 * (`define`, `module`, `exports`) never receives Turndown's constructor, because those names are shadowed
 * here. Turndown's UMD head stores its constructor on `globalThis`, which is shadowed by a private object.
 */
(function () {
  var define, module, exports;
  var globalThis = {};
/*@READABILITY@*/
/*@TURNDOWN@*/
  var TurndownService = globalThis.TurndownService;
  var resultat =
/*@RUNNER@*/;
  return resultat;
}).call({});
