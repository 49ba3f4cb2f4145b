# What went wrong, told apart: a server that is down, one that answers
# 401, and a fault: the twin of errors.cpp.
#
#   errors.py DOWN_URL PRIVATE_URL URL
import sys
import xmlrpc.client


def report(url, method):
    try:
        getattr(xmlrpc.client.ServerProxy(url), method)(42, "no such thing")
    except xmlrpc.client.Fault as fault:
        print("fault %d: %s" % (fault.faultCode, fault.faultString))
    except xmlrpc.client.ProtocolError as error:
        print("status %d" % error.errcode)
    except OSError as error:
        print("down:", error)


report(sys.argv[1], "add")
report(sys.argv[2], "add")
report(sys.argv[3], "fail")
