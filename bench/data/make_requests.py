#!/usr/bin/env python3
"""Writes requests.tsv: the request set of the engine benchmark.

Each line is "request URL <TAB> page URL <TAB> request type", the three texts the shield hands to
Request::parse. The set imitates what real pages load: for every page of a set of real sites, its own
scripts, styles, images, fonts, API calls and frames, the shared CDNs and font services such pages use,
and the advertising, analytics and social third parties commonly embedded on them. Addresses are modelled
on how those sites and services name their resources, not taken from filter rules, so the set holds blocked
and passing requests in proportions close to real browsing.

A second set (--mixed) is harder on the engine: several tabs load at once, so the page changes on most
consecutive requests, each page load has its own address, and third parties make up more of what is loaded,
so that about 40 % of the requests are blocked.

Deterministic: run it again and the same files come out.
Usage: make_requests.py [output path]  |  make_requests.py --mixed [output path]
"""
import random
import sys

SEED = 20251016
TARGET = 6000
MIXED_SEED = 20261216
MIXED_TABS = 8  # page loads in progress at once in the mixed set

# (site host, page paths) of real sites of several kinds and countries.
SITES = [
    ("www.vg.no", ["/", "/nyheter/innenriks/i/abc123/regjeringen-legger-frem", "/sport/fotball/i/x1y2z3"]),
    ("www.nrk.no", ["/", "/nyheter/", "/sport/skiskyting-1.16234567", "/kultur/"]),
    ("www.dagbladet.no", ["/", "/nyheter/stormen-treffer-vestlandet/81234567", "/kjendis/"]),
    ("www.aftenposten.no", ["/", "/norge/i/Opq12R/nytt-budsjett", "/meninger/"]),
    ("www.finn.no", ["/", "/realestate/homes/search.html?location=0.20061", "/bap/forsale/ad.html?finnkode=312345678"]),
    ("www.theguardian.com", ["/", "/world/2025/oct/16/climate-talks", "/sport/football"]),
    ("edition.cnn.com", ["/", "/2025/10/16/politics/budget-vote/index.html", "/world"]),
    ("www.bbc.com", ["/", "/news/world-europe-67123456", "/sport/football/67123457"]),
    ("www.nytimes.com", ["/", "/2025/10/16/us/politics/senate-vote.html", "/section/technology"]),
    ("www.independent.co.uk", ["/", "/news/uk/politics/budget-b2412345.html"]),
    ("www.spiegel.de", ["/", "/politik/deutschland/bundestag-a-1234abcd.html"]),
    ("www.welt.de", ["/", "/politik/article250123456/Koalition.html"]),
    ("www.lemonde.fr", ["/", "/international/article/2025/10/16/sommet_6123456_3210.html"]),
    ("www.corriere.it", ["/", "/politica/25_ottobre_16/governo-manovra.shtml"]),
    ("www.amazon.com", ["/", "/dp/B0C1234567", "/s?k=headphones&ref=nb_sb_noss"]),
    ("www.ebay.com", ["/", "/itm/325123456789", "/sch/i.html?_nkw=camera"]),
    ("www.komplett.no", ["/", "/product/1234567/datautstyr/skjermer", "/category/10001/datautstyr"]),
    ("www.elkjop.no", ["/", "/product/tv-lyd-og-smarthus/tv/123456/samsung-55-qled"]),
    ("www.zalando.de", ["/", "/herren/", "/nike-sportswear-sneaker-low-ni112o0ab-a11.html"]),
    ("www.ikea.com", ["/no/no/", "/no/no/p/billy-bokhylle-hvit-00263850/"]),
    ("www.wikipedia.org", ["/"]),
    ("en.wikipedia.org", ["/wiki/Main_Page", "/wiki/Norway", "/wiki/Web_browser"]),
    ("github.com", ["/", "/torvalds/linux", "/explore"]),
    ("stackoverflow.com", ["/questions", "/questions/12345678/how-to-parse-a-url-in-c"]),
    ("www.reddit.com", ["/", "/r/norge/", "/r/programming/comments/1abcde/new_release/"]),
    ("www.youtube.com", ["/", "/watch?v=dQw4w9WgXcQ", "/results?search_query=ski"]),
    ("www.imdb.com", ["/", "/title/tt0111161/"]),
    ("www.yr.no", ["/nb", "/nb/v%C3%A6rvarsel/daglig-tabell/1-72837/Norge/Oslo/Oslo/Oslo"]),
    ("www.booking.com", ["/", "/hotel/no/thon-opera.html"]),
    ("www.tripadvisor.com", ["/", "/Hotel_Review-g190479-d123456-Reviews-Oslo.html"]),
    ("www.fandom.com", ["/", "/explore"]),
    ("www.espn.com", ["/", "/nfl/story/_/id/41234567/week-7-picks"]),
    ("www.foxnews.com", ["/", "/politics/senate-passes-bill"]),
    ("www.dailymail.co.uk", ["/home/index.html", "/news/article-13912345/story.html"]),
    ("www.tv2.no", ["/", "/nyheter/innenlands/ulykke/16123456/"]),
    ("www.blocket.se", ["/", "/annonser/hela_sverige/fordon/bilar"]),
    ("www.dr.dk", ["/", "/nyheder/indland/valg"]),
    ("www.aliexpress.com", ["/", "/item/1005006123456789.html"]),
    ("www.vox.de", ["/", "/cms/sendungen.html"]),
    ("www.medium.com", ["/", "/@someone/why-we-rewrote-it-123abc"]),
]

FIRST_PARTY_STATIC = [
    ("/static/js/main.{h}.js", "script"), ("/assets/app.{h}.js", "script"), ("/js/vendor.{h}.min.js", "script"),
    ("/static/css/main.{h}.css", "stylesheet"), ("/assets/styles.{h}.css", "stylesheet"),
    ("/images/logo.svg", "image"), ("/img/hero/{n}.jpg", "image"), ("/media/thumbs/{n}_320x180.webp", "image"),
    ("/favicon.ico", "image"), ("/fonts/brand-regular.woff2", "font"), ("/fonts/brand-bold.woff2", "font"),
    ("/api/v1/articles?page={p}", "xhr"), ("/api/graphql", "xhr"), ("/api/session", "xhr"),
    ("/video/{n}/master.m3u8", "media"), ("/embed/player?id={n}", "subdocument"),
    ("/static/manifest.json", "other"), ("/sw.js", "script"), ("/beacon/view", "ping"),
]

# Content hosts owned by the site (image and static CDNs under their own or a sister domain).
SISTER_HOSTS = {
    "www.vg.no": ["akamai.vgc.no", "imbo.vgc.no"],
    "www.nrk.no": ["static.nrk.no", "gfx.nrk.no"],
    "www.aftenposten.no": ["premium.vgc.no"],
    "www.theguardian.com": ["assets.guim.co.uk", "i.guim.co.uk", "ophan.theguardian.com"],
    "edition.cnn.com": ["media.cnn.com", "registry.api.cnn.io"],
    "www.bbc.com": ["static.files.bbci.co.uk", "ichef.bbci.co.uk"],
    "www.nytimes.com": ["static01.nyt.com", "a1.nyt.com"],
    "www.amazon.com": ["m.media-amazon.com", "images-na.ssl-images-amazon.com", "fls-na.amazon.com"],
    "www.ebay.com": ["ir.ebaystatic.com", "i.ebayimg.com"],
    "www.youtube.com": ["i.ytimg.com", "yt3.ggpht.com", "www.youtube.com"],
    "www.reddit.com": ["www.redditstatic.com", "styles.redditmedia.com", "preview.redd.it"],
    "github.com": ["github.githubassets.com", "avatars.githubusercontent.com"],
    "en.wikipedia.org": ["upload.wikimedia.org"],
    "www.dailymail.co.uk": ["scripts.dailymail.co.uk", "i.dailymail.co.uk"],
}

CDNS = [
    ("https://cdn.jsdelivr.net/npm/swiper@11/swiper-bundle.min.js", "script"),
    ("https://cdnjs.cloudflare.com/ajax/libs/jquery/3.7.1/jquery.min.js", "script"),
    ("https://ajax.googleapis.com/ajax/libs/jquery/3.7.1/jquery.min.js", "script"),
    ("https://unpkg.com/react@18.2.0/umd/react.production.min.js", "script"),
    ("https://fonts.googleapis.com/css2?family=Inter:wght@400;700&display=swap", "stylesheet"),
    ("https://fonts.gstatic.com/s/inter/v13/UcCO3FwrK3iLTeHuS_fvQtMwCp50KnMw2boKoduKmMEVuLyfAZ9hiA.woff2", "font"),
    ("https://use.typekit.net/abc1def.css", "stylesheet"),
    ("https://www.gstatic.com/recaptcha/releases/abc/recaptcha__en.js", "script"),
    ("https://www.google.com/recaptcha/api2/anchor?ar=1&k=6Lc&co=aHR0cHM6&hl=en", "subdocument"),
    ("https://maps.googleapis.com/maps/api/js?key=AIzaSyA&libraries=places", "script"),
    ("https://player.vimeo.com/video/76979871?h=8272103f6e", "subdocument"),
    ("https://www.youtube.com/embed/dQw4w9WgXcQ?rel=0", "subdocument"),
    ("https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg", "image"),
    ("https://js.stripe.com/v3/", "script"),
    ("https://polyfill.io/v3/polyfill.min.js?features=default", "script"),
    ("https://cdn.cookielaw.org/scripttemplates/otSDKStub.js", "script"),
    ("https://consent.cookiebot.com/uc.js", "script"),
    ("https://static.cloudflareinsights.com/beacon.min.js/v84a3a4012de94ce1a686ba8c167c359c1696973893317", "script"),
    ("https://api.mapbox.com/styles/v1/mapbox/streets-v12/tiles/512/5/16/9@2x?access_token=pk.ey", "image"),
    ("wss://realtime.ably.io/?key=abc&format=json&heartbeats=true", "websocket"),
]

THIRD_PARTIES = [
    ("https://www.googletagmanager.com/gtm.js?id=GTM-{ID}", "script"),
    ("https://www.googletagmanager.com/gtag/js?id=G-{ID}", "script"),
    ("https://www.google-analytics.com/analytics.js", "script"),
    ("https://www.google-analytics.com/g/collect?v=2&tid=G-{ID}&cid={n}.{n}&en=page_view", "ping"),
    ("https://region1.google-analytics.com/g/collect?v=2&tid=G-{ID}&en=scroll", "ping"),
    ("https://securepubads.g.doubleclick.net/tag/js/gpt.js", "script"),
    ("https://securepubads.g.doubleclick.net/gampad/ads?iu=/1234/{site}/front&sz=300x250&correlator={n}", "xhr"),
    ("https://pagead2.googlesyndication.com/pagead/js/adsbygoogle.js?client=ca-pub-{n}", "script"),
    ("https://tpc.googlesyndication.com/simgad/{n}", "image"),
    ("https://stats.g.doubleclick.net/g/collect?v=2&tid=G-{ID}", "ping"),
    ("https://ib.adnxs.com/ut/v3/prebid", "xhr"),
    ("https://acdn.adnxs.com/ast/ast.js", "script"),
    ("https://static.criteo.net/js/ld/publishertag.prebid.js", "script"),
    ("https://bidder.criteo.com/cdb?profileId=207&av=34&wv=2&cb={n}", "xhr"),
    ("https://cdn.taboola.com/libtrc/{site}/loader.js", "script"),
    ("https://trc.taboola.com/{site}/trc/3/json?tim={n}", "xhr"),
    ("https://widgets.outbrain.com/outbrain.js", "script"),
    ("https://connect.facebook.net/en_US/fbevents.js", "script"),
    ("https://www.facebook.com/tr/?id={n}&ev=PageView&noscript=1", "image"),
    ("https://static.hotjar.com/c/hotjar-{n}.js?sv=6", "script"),
    ("https://script.hotjar.com/modules.{h}.js", "script"),
    ("https://sb.scorecardresearch.com/beacon.js", "script"),
    ("https://sb.scorecardresearch.com/p?c1=2&c2={n}&cv=3.6&cj=1", "image"),
    ("https://c.amazon-adsystem.com/aax2/apstag.js", "script"),
    ("https://aax.amazon-adsystem.com/e/dtb/bid?src=600&u=https%3A%2F%2F{site}", "xhr"),
    ("https://cdn.adnuntius.com/adn.js", "script"),
    ("https://delivery.adnuntius.com/i?tzo=-120", "xhr"),
    ("https://cdn.cxense.com/cx.js", "script"),
    ("https://scdn.cxense.com/cx.cce.js", "script"),
    ("https://comcluster.cxense.com/Repo/rep.gif?ver=1&typ=pgv&rnd={n}", "image"),
    ("https://collector.schibsted.io/api/v1/track", "xhr"),
    ("https://s2.adform.net/banners/scripts/adx.js", "script"),
    ("https://track.adform.net/Serving/TrackPoint/?pm={n}", "image"),
    ("https://snap.licdn.com/li.lms-analytics/insight.min.js", "script"),
    ("https://px.ads.linkedin.com/collect/?pid={n}&fmt=gif", "image"),
    ("https://analytics.tiktok.com/i18n/pixel/events.js?sdkid={ID}", "script"),
    ("https://bat.bing.com/bat.js", "script"),
    ("https://js-agent.newrelic.com/nr-spa-1.247.0.min.js", "script"),
    ("https://bam.nr-data.net/1/{ID}?a={n}&v=1.247.0", "xhr"),
    ("https://cdn.segment.com/analytics.js/v1/{ID}/analytics.min.js", "script"),
    ("https://api.segment.io/v1/t", "xhr"),
    ("https://www.clarity.ms/tag/{ID}", "script"),
    ("https://platform.twitter.com/widgets.js", "script"),
    ("https://syndication.twitter.com/srv/timeline-profile/screen-name/{site}", "subdocument"),
    ("https://c.disquscdn.com/next/embed/common.bundle.{h}.js", "script"),
    ("https://imasdk.googleapis.com/js/sdkloader/ima3.js", "script"),
    ("https://ads.pubmatic.com/AdServer/js/pwt/{n}/{n}/pwt.js", "script"),
    ("https://hbopenbid.pubmatic.com/translator?source=prebid-client", "xhr"),
    ("https://fastlane.rubiconproject.com/a/api/fastlane.json?account_id={n}", "xhr"),
    ("https://ads.yieldmo.com/exchange/prebid?us_privacy=1---", "xhr"),
    ("https://cdn.permutive.com/{ID}-web.js", "script"),
    ("https://quantcast.mgr.consensu.org/tcfv2/cmp2.js", "script"),
    ("https://secure.quantserve.com/quant.js", "script"),
    ("https://pixel.quantserve.com/pixel/p-{ID}.gif?r={n}", "image"),
    ("https://www.dwin1.com/{n}.js", "script"),
    ("https://tags.tiqcdn.com/utag/{site}/main/prod/utag.js", "script"),
    ("https://assets.adobedtm.com/{h}/launch-{h}.min.js", "script"),
    ("https://{site}.sc.omtrdc.net/b/ss/{site}prod/1/JS-2.22.0/s{n}", "image"),
    ("https://o123456.ingest.sentry.io/api/123/envelope/?sentry_key={h}", "xhr"),
    ("https://browser.sentry-cdn.com/7.80.0/bundle.min.js", "script"),
    ("https://www.paypal.com/sdk/js?client-id={ID}", "script"),
    ("https://widget.trustpilot.com/bootstrap/v5/tp.widget.bootstrap.min.js", "script"),
    ("https://rum.hlx.page/.rum/1?checkpoint=top", "ping"),
    ("wss://nexus-websocket-a.intercom.io/pubsub/5-{h}", "websocket"),
    ("https://widget.intercom.io/widget/{ID}", "script"),
    ("https://js.hs-scripts.com/{n}.js", "script"),
    ("https://track.hubspot.com/__ptq.gif?a={n}&k=1", "image"),
    ("https://cdn.onesignal.com/sdks/OneSignalSDK.js", "script"),
    ("https://tr.snapchat.com/p", "ping"),
    ("https://ct.pinterest.com/v3/?event=init&tid={n}", "image"),
]


def fill(template, rng, site):
    short = site.split(".")[-2] if site.count(".") >= 1 else site
    return (template.replace("{h}", "%08x" % rng.getrandbits(32))
            .replace("{n}", str(rng.randrange(10**5, 10**9)))
            .replace("{p}", str(rng.randrange(1, 20)))
            .replace("{ID}", "".join(rng.choice("ABCDEFGHJKLMNPQRSTUVWXYZ0123456789") for _ in range(8)))
            .replace("{site}", short))


def page_load(rng, first_party, cdns, third_parties):
    """One page load's requests in the order the page asks for them: (request URL, page URL, type)."""
    host, paths = rng.choice(SITES)
    page = "https://%s%s" % (host, rng.choice(paths))
    lines = []
    for _ in range(rng.randrange(*first_party)):
        path, kind = rng.choice(FIRST_PARTY_STATIC)
        target_host = host
        if host in SISTER_HOSTS and rng.random() < 0.4:
            target_host = rng.choice(SISTER_HOSTS[host])
        lines.append((fill("https://%s%s" % (target_host, path), rng, host), page, kind))
    for _ in range(rng.randrange(*cdns)):
        url, kind = rng.choice(CDNS)
        lines.append((fill(url, rng, host), page, kind))
    for _ in range(rng.randrange(*third_parties)):
        url, kind = rng.choice(THIRD_PARTIES)
        lines.append((fill(url, rng, host), page, kind))
    # Now and then a request of a type the shield rarely sees, and one without a page (a service worker).
    if rng.random() < 0.1:
        lines.append(("https://%s/report/csp" % host, page, "csp_report"))
    if rng.random() < 0.05:
        lines.append(("https://%s/sw-update.json" % host, "", "other"))
    return page, lines


def recorded_style(rng):
    """The first set: one page load after another, each in the order it was asked for."""
    lines = []
    while len(lines) < TARGET:
        lines.extend(page_load(rng, (6, 14), (2, 6), (4, 12))[1])
    return lines[:TARGET]


def mixed(rng):
    """The mixed set: MIXED_TABS page loads in progress at once, the next request taken from one of them at
    random; every load's page address carries a query of its own (as links from feeds and searches do)."""
    lines = []
    loads = []
    while len(lines) < TARGET:
        while len(loads) < MIXED_TABS:
            page, requests = page_load(rng, (5, 11), (1, 5), (6, 15))
            own = "%s%sutm_source=feed&id=%d" % (page, "&" if "?" in page else "?", rng.randrange(10**6, 10**7))
            loads.append([(url, own if source else "", kind) for url, source, kind in requests])
        load = loads[rng.randrange(len(loads))]
        lines.append(load.pop(0))
        if not load:
            loads.remove(load)
    return lines


def main():
    args = sys.argv[1:]
    want_mixed = bool(args) and args[0] == "--mixed"
    if want_mixed:
        args = args[1:]
    out_path = args[0] if args else ("requests_mixed.tsv" if want_mixed else "requests.tsv")
    lines = mixed(random.Random(MIXED_SEED)) if want_mixed else recorded_style(random.Random(SEED))
    with open(out_path, "w", encoding="utf-8") as out:
        for url, page, kind in lines:
            out.write("%s\t%s\t%s\n" % (url, page, kind))


if __name__ == "__main__":
    main()
