; Saves through the program flash of a board-30 cartridge and finds the save
; again after a restart.
;
; The save is four bytes at the start of bank 2 ($8000 with bank 2 selected):
; "SV", a run counter and its complement. At every start the program reads
; it; when valid it counts one run more, else it starts at 1. Either way it
; erases the 4 KB sector and programs the new bytes, then reads them back.
; The flash routines run from RAM, as they must on the cartridge: while the
; chip programs or erases, reads of it give status bits, not code.
;
; Results in zero page:
;   $00  'F' a save was found, 'N' none
;   $01  the counter now stored (1 on the first run, then 2, 3, ...)
;   $02  1 when the bytes read back equal what was programmed
;   $03  the first byte at $8000 of bank 2 before anything was written

LATCH     = $C000        ; bank register (writes at $C000-$FFFF)
SAVE_BANK = 2

result  = $00
counter = $01
verify  = $02
before  = $03
ptr     = $10            ; flash address at $8000-$BFFF for the routines
bank    = $12            ; bank of that address
value   = $13
image   = $20            ; the four bytes to program

.import __FLASHRAM_LOAD__, __FLASHRAM_RUN__, __FLASHRAM_SIZE__

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  ldx #0
copy:
  lda __FLASHRAM_LOAD__,x
  sta __FLASHRAM_RUN__,x
  inx
  cpx #<__FLASHRAM_SIZE__
  bne copy

  lda #SAVE_BANK
  sta LATCH
  lda $8000
  sta before
  ; A valid save: "SV", n, n EOR $FF.
  lda #'N'
  sta result
  lda #0
  sta counter
  lda $8000
  cmp #'S'
  bne fresh
  lda $8001
  cmp #'V'
  bne fresh
  lda $8002
  eor #$FF
  cmp $8003
  bne fresh
  lda #'F'
  sta result
  lda $8002
  sta counter
fresh:
  inc counter
  lda #'S'
  sta image
  lda #'V'
  sta image + 1
  lda counter
  sta image + 2
  eor #$FF
  sta image + 3

  lda #SAVE_BANK
  sta bank
  lda #$00
  sta ptr
  lda #$80
  sta ptr + 1
  jsr erase_sector
  ldy #0
program:
  lda image,y
  jsr program_byte
  iny
  cpy #4
  bne program

  lda #SAVE_BANK
  sta LATCH
  ldy #3
check:
  lda $8000,y
  cmp image,y
  bne done
  dey
  bpl check
  lda #1
  sta verify
done:
  jmp done

.segment "FLASHRAM"
; $AA to flash $5555, $55 to flash $2AAA, then A to $5555.
command:
  pha
  lda #1
  sta LATCH
  lda #$AA
  sta $9555
  lda #0
  sta LATCH
  lda #$55
  sta $AAAA
  lda #1
  sta LATCH
  pla
  sta $9555
  rts

; Reads the chip until two reads agree (bit 6 stops toggling: done).
wait_ready:
  lda (ptr),y
  cmp (ptr),y
  bne wait_ready
  rts

; Programs A at (ptr),y in `bank`.
program_byte:
  sta value
  lda #$A0
  jsr command
  lda bank
  sta LATCH
  lda value
  sta (ptr),y
  jmp wait_ready

; Erases the 4 KB sector holding (ptr) in `bank`.
erase_sector:
  lda #$80
  jsr command
  jsr command_tail
  lda bank
  sta LATCH
  ldy #0
  lda #$30
  sta (ptr),y
  jmp wait_ready

; The second unlock of the erase sequence: $AA, $55.
command_tail:
  lda #1
  sta LATCH
  lda #$AA
  sta $9555
  lda #0
  sta LATCH
  lda #$55
  sta $AAAA
  rts

.segment "VECTORS"
  .word 0, reset, 0

.segment "HEADER"
  .byte "NES", $1A, 8, 0, $E3, $10, 0,0,0,0,0,0,0,0   ; board 30, battery, vertical
