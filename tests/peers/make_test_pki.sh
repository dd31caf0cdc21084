#!/usr/bin/env bash
# Test PKI for the signing and transport tests, made with openssl into the
# folder given as the only argument:
#   ac.pem / ac.key                 test root CA ("PDV Teste AC Raiz")
#   outra-ac.pem                    a second, unrelated CA
#   servidor.pem / servidor.key     server certificate for 127.0.0.1 and localhost, by ac
#   servidor-outra-ac.pem / .key    the same names, by the unrelated CA
#   cliente.pfx                     e-CNPJ-like client certificate by ac: CNPJ in the
#                                   CN ("NAME:CNPJ") and in the otherName 2.16.76.1.3.3;
#                                   the PFX also holds the CA certificate
#   cliente.pem                     its certificate alone
#   vencido.pfx                     the same company, expired in 2021
#   outra-empresa.pfx               another company: CNPJ only in the otherName
# Every PFX has the password "senha-teste". Nothing here is secret: all keys
# are made fresh for the tests and never leave the build tree.
set -euo pipefail

out="${1:?usage: make_test_pki.sh <folder>}"
mkdir -p "$out"
cd "$out"
rm -rf ac-db outra-ac-db
mkdir -p ac-db/novos outra-ac-db/novos
touch ac-db/index.txt outra-ac-db/index.txt
echo 1000 > ac-db/serial
echo 5000 > outra-ac-db/serial

SENHA="senha-teste"
CNPJ_CLIENTE="11222333000181"
CNPJ_OUTRA="11444777000161"

cat > pki.cnf <<'CNF'
[ req ]
distinguished_name = dn
prompt = no
[ dn ]
CN = unused

[ ca ]
default_ca = ac_teste
[ ac_teste ]
dir = ${ENV::PKI_DB}
database = $dir/index.txt
new_certs_dir = $dir/novos
serial = $dir/serial
default_md = sha256
policy = politica
unique_subject = no
copy_extensions = none
email_in_dn = no
[ politica ]
countryName = optional
organizationName = optional
organizationalUnitName = optional
commonName = supplied

[ ext_ac ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash

[ ext_servidor ]
basicConstraints = CA:FALSE
keyUsage = digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost

[ ext_cliente ]
basicConstraints = CA:FALSE
keyUsage = digitalSignature, nonRepudiation, keyEncipherment
extendedKeyUsage = clientAuth, emailProtection
subjectAltName = @san_cliente
[ san_cliente ]
otherName.0 = 2.16.76.1.3.2;PRINTABLESTRING:RESPONSAVEL DE TESTE
otherName.1 = 2.16.76.1.3.3;PRINTABLESTRING:${ENV::PKI_CNPJ}
CNF

export PKI_DB=ac-db PKI_CNPJ=00000000000000

novo_ac() {   # name subject
  openssl req -config pki.cnf -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 \
    -keyout "$1.key" -out "$1.pem" -subj "$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

emitir() {   # db ca name subject extension [start end]
  local db="$1" ca="$2" nome="$3" sujeito="$4" ext="$5"
  openssl req -config pki.cnf -new -newkey rsa:2048 -nodes -keyout "$nome.key" -out "$nome.csr" -subj "$sujeito" 2>/dev/null
  local datas=(-days 3650)
  if [ $# -ge 7 ]; then datas=(-startdate "$6" -enddate "$7"); fi
  PKI_DB="$db" openssl ca -config pki.cnf -batch -notext -cert "$ca.pem" -keyfile "$ca.key" \
    -extensions "$ext" "${datas[@]}" -in "$nome.csr" -out "$nome.pem" 2>/dev/null
  rm -f "$nome.csr"
}

pfx() {   # name
  openssl pkcs12 -export -inkey "$1.key" -in "$1.pem" -certfile ac.pem -name "$1" \
    -passout "pass:$SENHA" -out "$1.pfx"
}

novo_ac ac "/C=BR/O=PDV Teste/CN=PDV Teste AC Raiz"
novo_ac outra-ac "/C=BR/O=Outra AC/CN=Outra AC de Teste"

emitir ac-db ac servidor "/C=BR/O=PDV Teste/CN=127.0.0.1" ext_servidor
emitir outra-ac-db outra-ac servidor-outra-ac "/C=BR/O=Outra AC/CN=127.0.0.1" ext_servidor

PKI_CNPJ="$CNPJ_CLIENTE" emitir ac-db ac cliente \
  "/C=BR/O=ICP-Brasil Teste/OU=e-CNPJ A1/CN=EMPRESA TESTE LTDA:$CNPJ_CLIENTE" ext_cliente
PKI_CNPJ="$CNPJ_CLIENTE" emitir ac-db ac vencido \
  "/C=BR/O=ICP-Brasil Teste/OU=e-CNPJ A1/CN=EMPRESA TESTE LTDA:$CNPJ_CLIENTE" ext_cliente \
  20200101000000Z 20210101000000Z
PKI_CNPJ="$CNPJ_OUTRA" emitir ac-db ac outra-empresa \
  "/C=BR/O=ICP-Brasil Teste/OU=e-CNPJ A1/CN=OUTRA EMPRESA LTDA" ext_cliente

pfx cliente
pfx vencido
pfx outra-empresa
rm -f cliente.key vencido.key outra-empresa.key

echo ok > pronto
