"""Who may reach the live panel's server, and how its frames travel.

By default the server listens on 127.0.0.1 only, takes a request only when
it names the server by a name of this machine (Host) and comes from its
own pages (Origin), and asks for nothing more: only this machine reaches
it.

`serve --listen ADDRESS` serves a second screen on the local network (a
tablet or another computer beside the simulator's): the server listens on
ADDRESS alone, which must be an address of a private, link-local or
loopback network, and takes requests only from peers of such networks.
It makes a secret token at its start and prints the page's address with
it, `http://ADDRESS:PORT/?token=TOKEN`, as notebook servers do.  A request
is taken only when it carries the token, in the address or in the cookie
the page's first answer sets (HttpOnly, SameSite=Strict, so that the
page's own files, its WebSocket and its downloads carry it); without it
there is no page, no WebSocket and no other route.  Host must name
ADDRESS:PORT and Origin, wherever a browser names one, that page's own.

Frames to a page on another computer go compressed: the WebSocket's
per-message deflate, which the browser offers and the server accepts, so
the bytes of the host's frame are what the page reads and the server
stays a relay.  On the loopback it only costs time, so it is off there
unless `--compress` forces it (for the tests and the bench, which measure
it on 127.0.0.1).
"""
import hmac
import ipaddress
import secrets
from urllib.parse import quote

COOKIE = "kx_token"


class ListenFault(Exception):
    pass


class Access:
    def __init__(self, listen=None, compress=False):
        self.address = "127.0.0.1"
        self.token = None
        self.compress = compress
        if listen is not None:
            try:
                ip = ipaddress.ip_address(listen.strip("[]"))
            except ValueError:
                raise ListenFault("--listen %s: not an IP address (give this machine's address on the local "
                                  "network, as ip addr shows it)" % listen)
            if ip.is_unspecified or not local_network(ip):
                raise ListenFault("--listen %s: not an address of a local network; the server serves a private, "
                                  "link-local or loopback network only" % listen)
            self.address = str(ip)
            self.token = secrets.token_urlsafe(24)
            self.compress = True

    def where(self, port):
        """The address and port as a Host names them."""
        ip = ipaddress.ip_address(self.address)
        return ("[%s]:%d" if ip.version == 6 else "%s:%d") % (self.address, port)

    def hosts(self, port):
        """What a browser may name the server by in Host."""
        if self.token is None:
            return ("127.0.0.1:%d" % port, "localhost:%d" % port)
        return (self.where(port),)

    def url(self, port):
        if self.token is None:
            return "http://127.0.0.1:%d/" % port
        return "http://%s/?token=%s" % (self.where(port), quote(self.token))

    def admits(self, request):
        """A request of a peer this server serves, with the token where one
        is asked for."""
        if self.token is None:
            return True
        try:
            peer = ipaddress.ip_address((request.remote or "").split("%")[0])
        except ValueError:
            return False
        if not local_network(peer):
            return False
        given = request.query.get("token") or request.cookies.get(COOKIE) or ""
        return hmac.compare_digest(given.encode(), self.token.encode())

    def grant(self, response):
        """The token as the page's cookie, on an answer not yet sent."""
        if self.token is not None and not response.prepared:
            response.set_cookie(COOKIE, self.token, httponly=True, samesite="Strict", path="/")


def local_network(ip):
    if ip.version == 6 and ip.ipv4_mapped:
        ip = ip.ipv4_mapped
    return ip.is_private or ip.is_loopback or ip.is_link_local
