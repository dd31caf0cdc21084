/* Starting data of a fresh shop database: one cashier, a few CFOP codes
   and a few products.

   The cashier CAIXA logs in with the password 1234; SENHA holds its access
   code (one word of 4 digits: 1234 * 5 * 100 + 4 div 2 + 3 = 617005). */

INSERT INTO ACESSO (USUARIO, SENHA, LOJA) VALUES ('CAIXA', '617005', '001');

INSERT INTO CFOP (CF_CODIGO_TRIB, CF_DESCRICAO) VALUES
  ('5102', 'Venda de mercadoria adquirida ou recebida de terceiros');
INSERT INTO CFOP (CF_CODIGO_TRIB, CF_DESCRICAO) VALUES
  ('5405', 'Venda de mercadoria adquirida ou recebida de terceiros em operação com mercadoria sujeita ao regime de substituição tributária, na condição de contribuinte substituído');
INSERT INTO CFOP (CF_CODIGO_TRIB, CF_DESCRICAO) VALUES
  ('5929', 'Lançamento efetuado em decorrência de emissão de documento fiscal relativo a operação ou prestação também registrada em equipamento Emissor de Cupom Fiscal - ECF');
INSERT INTO CFOP (CF_CODIGO_TRIB, CF_DESCRICAO) VALUES
  ('6102', 'Venda de mercadoria adquirida ou recebida de terceiros (interestadual)');

INSERT INTO PRODUTO (CODIGO, CODBARRAS, DESCRICAO, UNIDADES, PRECO, ICMS, P_BASEICMS, ESTOQUE)
  VALUES (1, '7891000100103', 'Café torrado e moído 500 g', 'UN', 15.90, 18.00, 100.00, 120);
INSERT INTO PRODUTO (CODIGO, CODBARRAS, DESCRICAO, UNIDADES, PRECO, ICMS, P_BASEICMS, ESTOQUE)
  VALUES (2, '7891000200209', 'Açúcar cristal 1 kg', 'UN', 4.79, 7.00, 100.00, 300);
INSERT INTO PRODUTO (CODIGO, CODBARRAS, DESCRICAO, UNIDADES, PRECO, ICMS, P_BASEICMS, ESTOQUE)
  VALUES (3, '7891000300305', 'Feijão carioca 1 kg', 'UN', 8.49, 7.00, 100.00, 200);
INSERT INTO PRODUTO (CODIGO, CODBARRAS, DESCRICAO, UNIDADES, PRECO, ICMS, P_BASEICMS, ESTOQUE)
  VALUES (4, '7891000400401', 'Óleo de soja 900 ml', 'UN', 7.25, 12.00, 100.00, 150);

COMMIT;
