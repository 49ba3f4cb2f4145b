# A download manager (aria2, or the example server's stand-in): adds a URI
# paused, reads its status, removes it, each call with the secret token:
# the twin of downloads.cpp.
#
#   downloads.py URL SECRET URI
import sys
import xmlrpc.client


def main():
    aria2 = xmlrpc.client.ServerProxy(sys.argv[1])
    token = "token:" + sys.argv[2]
    try:
        gid = aria2.aria2.addUri(token, [sys.argv[3]], {"pause": "true"})
        status = aria2.aria2.tellStatus(token, gid)
        print(status["gid"], status["status"],
              "%s/%s" % (status["completedLength"], status["totalLength"]))
        print("removed", aria2.aria2.remove(token, gid))
    except (OSError, xmlrpc.client.Error) as error:
        print("error:", error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
