// The title damper, run in the main world of a web-page tab's top document at its creation, before the
// page's own scripts. Every change of the text of the document's <title> costs the engine's main thread,
// which the whole browser shares, and a page can change it tens of thousands of times a second, by any of
// many ways: document.title; the title element's text, textContent, innerText or innerHTML; its children
// (appendChild, insertBefore, removeChild, replaceChild, append, prepend, replaceChildren, normalize,
// insertAdjacentText, insertAdjacentHTML, insertAdjacentElement); its text nodes' data, nodeValue,
// textContent, appendData, insertData, deleteData, replaceData, splitText, before, after, replaceWith and
// remove.
//
// The rule: a change passes at once while fewer than four titles have reached the engine in the last
// second; past that the title is held, and at most one held title a quarter of a second goes on, the
// newest last. While the title is held, the page's title element keeps its real shape (its children come,
// go and move as the page says, with their mutation records), but the text of its text nodes is held
// back: the engine's title stays as it was, and every reader of the text (document.title, the element's
// text, textContent, innerText, innerHTML and outerHTML, the text nodes' data, nodeValue, textContent,
// length, wholeText and substringData) answers with what the page wrote. The engine's own operations, on
// nodes of a document of the damper's own that has no frame, give the values and the errors the page would
// get. When the held title goes on, each text node of the title is given its text.
//
// Nothing of this shows to the page: the accessors and methods keep their names, lengths, attributes and
// native sources; nothing is added to the global object; other nodes and other documents are untouched;
// the page's own replacements of built-ins (its clock, say) do not reach the damper. What a page could
// still tell, only while its title is held: the held text nodes' character-data mutation records come when
// the title goes on, and the title's ancestors serialise the text the engine has.
(function () {
  'use strict';
  if (window.top !== window) return;  // only the top document's title reaches the engine
  const doc = document;
  const apply = Reflect.apply;
  const getDesc = Object.getOwnPropertyDescriptor;
  const defProp = Object.defineProperty;
  const isProto = Object.prototype.isPrototypeOf;
  const WM = WeakMap;
  const wmGet = WM.prototype.get;
  const wmSet = WM.prototype.set;
  const perfNow = Performance.prototype.now;
  const perf = performance;
  const now = () => apply(perfNow, perf, []);
  const setTimer = window.setTimeout;
  const Str = String;
  const toLower = String.prototype.toLowerCase;
  const strReplace = String.prototype.replace;
  const strSlice = String.prototype.slice;
  const XHTML = 'http://www.w3.org/1999/xhtml';

  const TitleProto = HTMLTitleElement.prototype;
  const TextProto = Text.prototype;
  const CharProto = CharacterData.prototype;
  const NodeProto = Node.prototype;
  const ElProto = Element.prototype;
  const HtmlProto = HTMLElement.prototype;
  const DocProto = Document.prototype;

  const nat = (proto, name) => getDesc(proto, name);
  const getter = (proto, name) => nat(proto, name).get;
  const titleTextDesc = nat(TitleProto, 'text');
  const docTitleDesc = nat(DocProto, 'title');
  const dataDesc = nat(CharProto, 'data');
  const textContentDesc = nat(NodeProto, 'textContent');
  const innerTextDesc = nat(HtmlProto, 'innerText');
  const innerHTMLDesc = nat(ElProto, 'innerHTML');
  const outerHTMLGet = getter(ElProto, 'outerHTML');
  const parentGet = getter(NodeProto, 'parentNode');
  const firstChildGet = getter(NodeProto, 'firstChild');
  const nextGet = getter(NodeProto, 'nextSibling');
  const prevGet = getter(NodeProto, 'previousSibling');
  const nodeTypeGet = getter(NodeProto, 'nodeType');
  const docElGet = getter(DocProto, 'documentElement');
  const nsGet = getter(ElProto, 'namespaceURI');
  const localNameGet = getter(ElProto, 'localName');
  const implGet = getter(DocProto, 'implementation');
  const createHTMLDocument = DOMImplementation.prototype.createHTMLDocument;
  const createTextNode = DocProto.createTextNode;
  const createElement = DocProto.createElement;
  const importNode = DocProto.importNode;
  const replaceChildrenN = ElProto.replaceChildren;
  const insertBeforeN = NodeProto.insertBefore;
  const removeChildN = NodeProto.removeChild;
  const normalizeN = NodeProto.normalize;
  const splitTextN = TextProto.splitText;
  const byTagNS = DocProto.getElementsByTagNameNS;
  const collItem = HTMLCollection.prototype.item;
  const push = Array.prototype.push;

  const titles = apply(byTagNS, doc, [XHTML, 'title']);

  // The element whose text is the document's title for the engine: the first title element of the HTML
  // namespace in the document, unless the document's root is an SVG element (whose own title the engine
  // takes, which the damper leaves alone).
  function docTitle() {
    const root = apply(docElGet, doc, []);
    if (root && apply(localNameGet, root, []) === 'svg' && apply(nsGet, root, []) !== XHTML) return null;
    return apply(collItem, titles, [0]);
  }
  const isNode = (n) => n !== null && typeof n === 'object' && apply(isProto, NodeProto, [n]);
  const isTitleEl = (n) => n !== null && typeof n === 'object' && apply(isProto, TitleProto, [n]);
  const parentOf = (n) => apply(parentGet, n, []);
  const typeOf = (n) => apply(nodeTypeGet, n, []);
  const isText = (n) => isNode(n) && typeOf(n) === 3;
  const realData = (n) => apply(dataDesc.get, n, []);
  const setRealData = (n, v) => apply(dataDesc.set, n, [v]);
  const firstChild = (n) => apply(firstChildGet, n, []);
  const nextOf = (n) => apply(nextGet, n, []);
  const prevOf = (n) => apply(prevGet, n, []);

  // ---- the rule ----

  const passes = [];  // when the last titles reached the engine, the newest last (at most four kept)
  let lastRelease = -Infinity;  // when the latest held title went on
  let held = null;  // the title element whose text is held
  let timerSet = false;
  let ownDoc = null;  // the damper's own document, with no frame
  let scratch = null;  // a text node of it, for the engine's character-data operations
  // While held: the text the page gave each text node whose text is held back, and those nodes in turn.
  let virt = new WM();
  let touched = [];

  function record(t) {
    if (passes.length < 4) {
      passes[passes.length] = t;
      return;
    }
    passes[0] = passes[1];
    passes[1] = passes[2];
    passes[2] = passes[3];
    passes[3] = t;
  }
  // When the next title may reach the engine.
  function nextAllowed() {
    const window4 = passes.length >= 4 ? passes[passes.length - 4] + 1000 : -Infinity;
    return window4 > lastRelease + 250 ? window4 : lastRelease + 250;
  }
  function mayPass(t) {
    if (passes.length >= 4 && t < passes[passes.length - 4] + 1000) return false;
    // A flood that was held goes on at the held pace: no burst right after a held title went on.
    return t >= lastRelease + 250;
  }

  function own() {
    if (!ownDoc) {
      ownDoc = apply(createHTMLDocument, apply(implGet, doc, []), ['']);
      scratch = apply(createTextNode, ownDoc, ['']);
    }
    return ownDoc;
  }

  function startHold(el) {
    own();
    held = el;
    virt = new WM();
    touched = [];
    schedule();
  }
  function schedule() {
    if (timerSet) return;
    timerSet = true;
    const wait = nextAllowed() - now();
    apply(setTimer, window, [release, wait > 0 ? wait : 0]);
  }

  function release() {
    timerSet = false;
    if (!held) return;
    const t = now();
    if (t < nextAllowed()) {
      schedule();
      return;
    }
    const counts = docTitle() === held;
    settle();
    if (counts) {
      record(t);
      lastRelease = t;
    }
  }

  // Every held text node gets its text: those in the title last, in their order.
  function settle() {
    const el = held;
    held = null;
    for (let i = 0; i < touched.length; ++i) {
      const n = touched[i];
      const v = apply(wmGet, virt, [n]);
      if (v !== undefined && parentOf(n) !== el && realData(n) !== v) setRealData(n, v);
    }
    for (let n = firstChild(el); n !== null; n = nextOf(n)) {
      const v = apply(wmGet, virt, [n]);
      if (v !== undefined && realData(n) !== v) setRealData(n, v);
    }
    virt = new WM();
    touched = [];
  }

  // A held title whose element is no longer the document's (the page moved or removed it) is settled
  // first: its element is then the page's to change as it likes, at no cost to the engine.
  function dropStale() {
    if (held && docTitle() !== held) settle();
  }

  // The text the page sees in a text node.
  function textOf(n) {
    if (held) {
      const v = apply(wmGet, virt, [n]);
      if (v !== undefined) return v;
    }
    return realData(n);
  }
  function holdText(n, v) {
    if (apply(wmGet, virt, [n]) === undefined) apply(push, touched, [n]);
    apply(wmSet, virt, [n, v]);
  }

  // A text node about to go into the held title keeps its text for the page and none for the engine.
  function holdBack(n) {
    if (!isText(n) || parentOf(n) === held) return;
    const v = textOf(n);
    holdText(n, v);
    if (realData(n) !== '') setRealData(n, '');
  }
  function holdBackAll(n) {
    if (!isNode(n)) return;
    if (typeOf(n) === 11) {
      for (let c = firstChild(n); c !== null; c = nextOf(c)) holdBack(c);
    } else {
      holdBack(n);
    }
  }
  // A string argument becomes a text node of the page's, as the engine would make it.
  function asNodes(args, from) {
    const out = [];
    for (let i = 0; i < args.length; ++i) {
      let a = args[i];
      if (i >= from && !isNode(a)) {
        const t = apply(createTextNode, doc, ['']);
        holdText(t, Str(a));
        a = t;
      }
      apply(push, out, [a]);
    }
    return out;
  }

  // ---- the page's readers while held ----

  // The text of the title's text children (what the engine calls the title's text).
  function childText(el) {
    let s = '';
    for (let n = firstChild(el); n !== null; n = nextOf(n)) {
      if (typeOf(n) === 3) s += textOf(n);
    }
    return s;
  }
  function allText(el) {
    let s = '';
    for (let n = firstChild(el); n !== null; n = nextOf(n)) {
      const type = typeOf(n);
      if (type === 3) {
        s += textOf(n);
      } else if (type === 1) {
        s += apply(textContentDesc.get, n, []);
      }
    }
    return s;
  }
  function escapeText(s) {
    s = apply(strReplace, s, [/&/g, '&amp;']);
    s = apply(strReplace, s, [/\u00a0/g, '&nbsp;']);
    s = apply(strReplace, s, [/</g, '&lt;']);
    return apply(strReplace, s, [/>/g, '&gt;']);
  }
  function innerOf(el) {
    let s = '';
    for (let n = firstChild(el); n !== null; n = nextOf(n)) {
      const type = typeOf(n);
      if (type === 3) {
        s += escapeText(textOf(n));
      } else if (type === 1) {
        s += apply(outerHTMLGet, n, []);
      } else if (type === 8) {
        s += '<!--' + realData(n) + '-->';
      }
    }
    return s;
  }
  // The engine's document.title of a title text, through the damper's own document.
  function canonical(text) {
    apply(docTitleDesc.set, own(), [text]);
    return apply(docTitleDesc.get, ownDoc, []);
  }
  const heldEl = (self) => held !== null && self === held;
  const heldText = (self) => held !== null && isText(self) && apply(wmGet, virt, [self]) !== undefined;

  // ---- the page's writers ----

  // The title element a change through `self` may change the engine's title of: `self` itself for kind
  // "parent" (a call on the element), the element for "child" (a call on one of its nodes) and for "text"
  // (a call on one of its text nodes). None when the change is no title's.
  function titleOf(self, kind) {
    if (!isNode(self)) return null;
    if (kind === 'parent') return isTitleEl(self) && docTitle() === self ? self : null;
    if (kind === 'text' && typeOf(self) !== 3) return null;
    const p = parentOf(self);
    return isTitleEl(p) && docTitle() === p ? p : null;
  }
  function ofHeld(self, kind) {
    if (held === null) return false;
    if (kind === 'parent') return self === held;
    if (!isNode(self) || (kind === 'text' && typeOf(self) !== 3)) return false;
    return parentOf(self) === held || heldText(self);
  }

  // A change through `self`: native (`fn`) while titles may reach the engine, else `held` with the title
  // held. A node of the held title, or one whose text is held, always takes the held way.
  function change(fn, self, args, kind, heldWay) {
    dropStale();
    if (ofHeld(self, kind)) return heldWay(self, args);
    const el = titleOf(self, kind);
    if (!el) return apply(fn, self, args);
    const t = now();
    if (held === null && mayPass(t)) {
      const before = apply(titleTextDesc.get, el, []);
      const v = apply(fn, self, args);
      if (apply(titleTextDesc.get, el, []) !== before) record(t);
      return v;
    }
    if (held === null) startHold(el);
    return heldWay(self, args);
  }

  // A character-data operation on a held text node: carried out by the engine on a scratch node that has
  // the page's text, whose result is the node's new text.
  function charOp(fn) {
    return (self, args) => {
      setRealData(scratch, textOf(self));
      const v = apply(fn, scratch, args);
      holdText(self, realData(scratch));
      return v;
    };
  }
  const setText = (self, args) => {
    setRealData(scratch, textOf(self));
    apply(dataDesc.set, scratch, args);
    holdText(self, realData(scratch));
  };

  // The title's children replaced by those of `built` (made in the damper's document by the engine's own
  // setter): `sameTextNoop` when the setter leaves a single text child with that very text alone. While
  // the title is held, a single text child keeps its place and takes the new text, so that the engine's
  // title does not pass through an empty one on every write.
  function replaceHeldChildren(el, built, sameTextNoop) {
    const nodes = [];
    for (let n = firstChild(built); n !== null; n = nextOf(n)) apply(push, nodes, [n]);
    const first = firstChild(el);
    const one = first !== null && nextOf(first) === null;
    if (one && typeOf(first) === 3) {
      if (sameTextNoop && nodes.length === 1 && typeOf(nodes[0]) === 3 && textOf(first) === realData(nodes[0]) &&
          realData(nodes[0]) !== '') {
        return;
      }
      if (nodes.length === 1 && typeOf(nodes[0]) === 3) {
        holdText(first, realData(nodes[0]));
        return;
      }
    }
    const page = [];
    for (let i = 0; i < nodes.length; ++i) {
      const n = nodes[i];
      let p;
      if (typeOf(n) === 3) {
        p = apply(createTextNode, doc, ['']);
        holdText(p, realData(n));
      } else {
        p = apply(importNode, doc, [n, true]);
      }
      apply(push, page, [p]);
    }
    apply(replaceChildrenN, el, page);
  }
  // The engine's setter `desc` run on a title element of the damper's document, for its children.
  function built(desc, args) {
    const t = apply(createElement, own(), ['title']);
    apply(desc.set, t, args);
    return t;
  }
  const heldTitleText = (self, args) => replaceHeldChildren(self, built(titleTextDesc, args), false);
  const heldTextContent = (self, args) => {
    if (isText(self)) return setText(self, args);
    replaceHeldChildren(self, built(textContentDesc, args), true);
  };
  const heldInnerText = (self, args) => replaceHeldChildren(self, built(innerTextDesc, args), false);
  const heldInnerHTML = (self, args) => replaceHeldChildren(self, built(innerHTMLDesc, args), false);

  // A change of the title's shape, carried out by the engine on the page's nodes: text that goes in keeps
  // its text for the page and none for the engine. `strings`: the call takes strings too (as text nodes),
  // in every argument; else only its first argument is a node that goes in.
  function shape(fn, strings) {
    return (self, args) => {
      if (!strings) {
        holdBackAll(args.length > 0 ? args[0] : null);
        return apply(fn, self, args);
      }
      const list = asNodes(args, 0);
      for (let i = 0; i < list.length; ++i) holdBackAll(list[i]);
      return apply(fn, self, list);
    };
  }
  function heldSplit(self, args) {
    setRealData(scratch, textOf(self));
    const rest = apply(splitTextN, scratch, args);  // throws as the engine would
    holdText(self, realData(scratch));
    const n = apply(createTextNode, doc, ['']);
    holdText(n, realData(rest));
    const p = parentOf(self);
    if (p !== null) apply(insertBeforeN, p, [n, nextOf(self)]);
    return n;
  }
  function heldNormalize(self) {
    let n = firstChild(self);
    while (n !== null) {
      const next = nextOf(n);
      if (typeOf(n) === 3) {
        let s = textOf(n);
        let m = next;
        while (m !== null && typeOf(m) === 3) {
          const after = nextOf(m);
          s += textOf(m);
          apply(removeChildN, self, [m]);
          m = after;
        }
        if (s === '') {
          apply(removeChildN, self, [n]);
        } else {
          holdText(n, s);
        }
        n = m;
      } else {
        if (typeOf(n) === 1) apply(normalizeN, n, []);
        n = next;
      }
    }
  }

  // ---- the wrappers ----

  // Each wrapper is a plain function with the native's name, length and attributes (a proxy would cost
  // every page's DOM calls a hundred nanoseconds each); its source is the native's (see toString below).
  const masks = new WM();
  function accessor(proto, name, onGet, onSet) {
    const d = getDesc(proto, name);
    if (!d || !d.get) return;
    const g = d.get;
    const s = d.set;
    const wrapped = {
      get [name]() {
        return onGet(g, this, arguments);
      },
      set [name](v) {
        onSet(s, this, arguments);
      },
    };
    const w = getDesc(wrapped, name);
    if (onGet) apply(wmSet, masks, [w.get, g]);
    if (onSet && s) apply(wmSet, masks, [w.set, s]);
    defProp(proto, name, {
      configurable: d.configurable,
      enumerable: d.enumerable,
      get: onGet ? w.get : g,
      set: onSet && s ? w.set : s,
    });
  }
  function method(proto, name, body) {
    const d = getDesc(proto, name);
    if (!d || typeof d.value !== 'function') return;
    const f = d.value;
    const w = {
      [name](...args) {
        return body(f, this, args);
      },
    }[name];
    defProp(w, 'length', {value: f.length, writable: false, enumerable: false, configurable: true});
    apply(wmSet, masks, [w, f]);
    defProp(proto, name, {configurable: d.configurable, enumerable: d.enumerable, writable: d.writable, value: w});
  }

  const readText = (f, self, args) => (heldText(self) ? textOf(self) : apply(f, self, args));

  // document.title: the document's own only (another document has no frame, and no engine hears it).
  accessor(DocProto, 'title', (f, self, args) => {
    if (held !== null && self === doc && docTitle() === held) return canonical(childText(held));
    return apply(f, self, args);
  }, (f, self, args) => {
    if (self !== doc) return apply(f, self, args);
    const el = docTitle();
    if (!el) {
      dropStale();
      return apply(f, self, args);
    }
    // The title element's text, as the document's setter writes it.
    return change((...a) => apply(f, doc, a), el, args, 'parent', heldTitleText);
  });
  accessor(TitleProto, 'text', (f, self, args) => (heldEl(self) ? childText(self) : apply(f, self, args)),
           (f, self, args) => change(f, self, args, 'parent', heldTitleText));
  accessor(NodeProto, 'textContent', (f, self, args) => {
    if (heldEl(self)) return allText(self);
    return readText(f, self, args);
  }, (f, self, args) => change(f, self, args, isText(self) ? 'text' : 'parent', heldTextContent));
  accessor(NodeProto, 'nodeValue', readText, (f, self, args) => change(f, self, args, 'text', setText));
  accessor(CharProto, 'data', readText, (f, self, args) => change(f, self, args, 'text', setText));
  accessor(HtmlProto, 'innerText', (f, self, args) => (heldEl(self) ? allText(self) : apply(f, self, args)),
           (f, self, args) => change(f, self, args, 'parent', heldInnerText));
  accessor(ElProto, 'innerHTML', (f, self, args) => (heldEl(self) ? innerOf(self) : apply(f, self, args)),
           (f, self, args) => change(f, self, args, 'parent', heldInnerHTML));
  accessor(ElProto, 'outerHTML', (f, self, args) => {
    if (!heldEl(self)) return apply(f, self, args);
    // The element's own tag as the engine writes it, around the page's text.
    const real = apply(f, self, args);
    const inner = apply(innerHTMLDesc.get, self, []);
    const start = real.length - inner.length - '</title>'.length;
    return apply(strSlice, real, [0, start]) + innerOf(self) + '</title>';
  }, null);
  accessor(CharProto, 'length', (f, self, args) => (heldText(self) ? textOf(self).length : apply(f, self, args)),
           null);
  accessor(TextProto, 'wholeText', (f, self, args) => {
    if (held === null || !isText(self) || parentOf(self) !== held) return apply(f, self, args);
    let start = self;
    while (prevOf(start) !== null && typeOf(prevOf(start)) === 3) start = prevOf(start);
    let s = '';
    for (let n = start; n !== null && typeOf(n) === 3; n = nextOf(n)) s += textOf(n);
    return s;
  }, null);
  method(CharProto, 'substringData', (f, self, args) => {
    if (!heldText(self)) return apply(f, self, args);
    setRealData(scratch, textOf(self));
    return apply(f, scratch, args);
  });

  for (const name of ['appendData', 'insertData', 'deleteData', 'replaceData']) {
    const f = CharProto[name];
    method(CharProto, name, (g, self, args) => change(g, self, args, 'text', charOp(f)));
  }
  method(TextProto, 'splitText', (f, self, args) => change(f, self, args, 'text', heldSplit));
  method(NodeProto, 'normalize', (f, self, args) => change(f, self, args, 'parent', heldNormalize));
  for (const name of ['appendChild', 'insertBefore', 'replaceChild']) {
    const f = NodeProto[name];
    method(NodeProto, name, (g, self, args) => change(g, self, args, 'parent', shape(f, false)));
  }
  for (const name of ['removeChild']) {
    const f = NodeProto[name];
    method(NodeProto, name, (g, self, args) => change(g, self, args, 'parent', (s, a) => apply(f, s, a)));
  }
  for (const name of ['append', 'prepend', 'replaceChildren']) {
    const f = ElProto[name];
    method(ElProto, name, (g, self, args) => change(g, self, args, 'parent', shape(f, true)));
  }
  // On the title's own nodes; on the title element itself they move the element, which is no change of
  // its text.
  for (const proto of [CharProto, ElProto]) {
    for (const name of ['before', 'after', 'replaceWith']) {
      const f = proto[name];
      method(proto, name, (g, self, args) => change(g, self, args, 'child', shape(f, true)));
    }
    const remove = proto.remove;
    method(proto, 'remove', (g, self, args) => change(g, self, args, 'child', (s, a) => apply(remove, s, a)));
  }
  // Only a place inside the title changes its text; elsewhere these go straight on.
  for (const name of ['insertAdjacentText', 'insertAdjacentHTML', 'insertAdjacentElement']) {
    method(ElProto, name, (f, self, args) => {
      const where = args.length > 0 ? apply(toLower, Str(args[0]), []) : '';
      if (where !== 'afterbegin' && where !== 'beforeend') return apply(f, self, args);
      return change(f, self, args, 'parent', (s, a) => {
        if (name === 'insertAdjacentElement') return apply(f, s, a);
        // The engine makes the nodes in the damper's document; the page's title gets them held.
        const t = apply(createElement, own(), ['title']);
        const rest = ['beforeend'];
        for (let i = 1; i < a.length; ++i) rest[i] = a[i];
        apply(f, t, rest);  // throws as the engine would
        const made = [];
        for (let n = firstChild(t); n !== null; n = nextOf(n)) {
          if (typeOf(n) === 3) {
            const p = apply(createTextNode, doc, ['']);
            holdText(p, realData(n));
            apply(push, made, [p]);
          } else {
            apply(push, made, [apply(importNode, doc, [n, true])]);
          }
        }
        const before = where === 'afterbegin' ? firstChild(s) : null;
        for (let i = 0; i < made.length; ++i) apply(insertBeforeN, s, [made[i], before]);
        return undefined;
      });
    });
  }

  // The wrappers' sources are the natives': Function.prototype.toString answers for each of them (and
  // for itself) as for the function it wraps.
  const toStringDesc = getDesc(Function.prototype, 'toString');
  const toStr = toStringDesc.value;
  const maskedToString = {
    toString() {
      const real = apply(wmGet, masks, [this]);
      return apply(toStr, real === undefined ? this : real, []);
    },
  }.toString;
  apply(wmSet, masks, [maskedToString, toStr]);
  defProp(Function.prototype, 'toString', {
    configurable: toStringDesc.configurable,
    enumerable: toStringDesc.enumerable,
    writable: toStringDesc.writable,
    value: maskedToString,
  });
})();
