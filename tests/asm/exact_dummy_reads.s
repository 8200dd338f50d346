; The extra reads of indexed instructions: an absolute,X read that crosses a
; page reads the address with the unfixed high byte first; one that does
; not cross reads once; an indexed store always reads first. The data port
; ($2007) shows each read, since every read steps its address.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
.include "status.inc"

; Writes $11 $22 $33 $44 to $2400-$2403 and points the port at $2400 with a
; stale byte in the read buffer.
Fill:
  ldx #$24
  lda #$00
  jsr SetPpuAddress
  lda #$11
  sta $2007
  lda #$22
  sta $2007
  lda #$33
  sta $2007
  lda #$44
  sta $2007
  ldx #$24
  lda #$00
  jsr SetPpuAddress
  rts

reset:
  sei
  ldx #$FF
  txs
  jsr StatusBegin
  lda #0
  sta $2000
  sta $2001

  check 1, "LDA $20FF,X crossing into $2107 reads $2007 twice"
  jsr Fill
  ldx #$08
  lda $20FF,x     ; dummy read of $2007 (buffer <- $11), then the read ($11)
  expect_a $11

  check 2, "the port has stepped twice: the next read gives $22"
  lda $2007
  expect_a $22

  check 3, "LDA $2000,X without a cross reads $2007 once"
  jsr Fill
  ldx #$07
  lda $2000,x     ; the stale buffer
  lda $2007       ; $11
  expect_a $11

  check 4, "STA $2000,X reads $2007 before its write lands"
  jsr Fill
  ldx #$07
  lda #$55
  sta $2000,x     ; the read steps to $2401, the write goes there
  ldx #$24
  lda #$00
  jsr SetPpuAddress
  lda $2007       ; stale
  lda $2007       ; $2400
  expect_a $11
  lda $2007       ; $2401
  expect_a $55

  check 5, "LDA ($00),Y crossing a page reads the unfixed address first"
  jsr Fill
  lda #$FF
  sta $00
  lda #$20
  sta $01
  ldy #$08
  lda ($00),y     ; $2007 (dummy) then $2107
  expect_a $11
  jmp StatusPass

nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq
