#!/usr/bin/env python3
"""Calls PrepareResponse through the WSDL a service serves, with python3-zeep: a SOAP client no one here
wrote. Usage: zeep_call.py WSDL-ADDRESS REQUEST-TEXT; prints the response text."""
import sys

import zeep

client = zeep.Client(sys.argv[1])
sys.stdout.write(client.service.PrepareResponse(sys.argv[2]))
