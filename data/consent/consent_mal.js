/*
 * Tarvonett consent script: answers cookie-consent dialogs by refusing everything but what is strictly
 * necessary. The engine and its rules are @duckduckgo/autoconsent 16.23.0 (MPL-2.0, source and licence in
 * data/autoconsent/ of the Tarvonett sources), included unmodified; the start-up code around them and the
 * TarvoSourcepointReject rule are Tarvonett's own.
 *
 * Runs at the creation of every document of a web-page tab (top level and frames) and again at page load
 * in the top document; it acts once per document.
 */
(function () {
  'use strict';
  try {
    // Once per document, however often it is evaluated.
    if (window.__tarvoConsentLoaded) return;
    window.__tarvoConsentLoaded = true;

    // The program's own pages are left alone.
    if (location.hostname === '@LOKAL_VERT@') return;

    // Frames of consent-or-pay dialogs that offer no free refusal: answering them opens their payment
    // dialog.
    try {
      if (location.hostname.indexOf('cmpv2.') === 0) return;
    } catch (e) {}

    // The engine, verbatim, as a CommonJS module.
    var m = { exports: {} };
    (function (module, exports) {
/*@MOTOR@*/
    })(m, m.exports);

    var COMPACT_RULES = /*@REGLER@*/;
    var OWN_RULES = /*@EGNE_REGLER@*/;

    var rules = {
      autoconsent: OWN_RULES,
      compact: m.exports.filterCompactRules(COMPACT_RULES, { url: location.href, mainFrame: window.top === window })
    };

    // The engine's messages to an extension background go nowhere: its configuration and rules are handed
    // over here as the background's answer to its "init" message. (Given to the constructor instead, the
    // engine would hide dialogs before its DOM helper exists and fail in any document that is already
    // parsed, such as the top document at page load.)
    var motor = new m.exports.default(function () {
      return Promise.resolve();
    });
    motor.receiveMessageCallback({
      type: 'initResp',
      config: {
        enabled: true,
        autoAction: 'optOut',
        // Rules with page-side snippets run them in this world instead of asking a background to.
        isMainWorld: true,
        // Heuristic modes click "accept" or "acknowledge" where no refusal exists: never.
        enableHeuristicDetection: false,
        heuristicMode: 'off',
        // The built-in Sourcepoint handler gives up on current Sourcepoint dialogs; ours replaces it.
        disabledCmps: ['Sourcepoint-frame'],
        logs: {
          lifecycle: false,
          rulesteps: false,
          detectionsteps: false,
          evals: false,
          errors: false,
          messages: false,
          waits: false
        }
      },
      rules: rules
    });
  } catch (e) {}
})();
